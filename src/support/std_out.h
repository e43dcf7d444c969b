// One line to the program's standard output: through the output path (the
// caller and the local mirror) once the display is set up, and straight to
// the local console before that or after the display was unhooked, as the
// standard output of a DOS program is the screen until it is rebound.
//
// Must never: fail or end the program.
#pragma once

#include <string_view>

namespace qv {

void WriteLnStdOut(std::string_view Txt);

}  // namespace qv
