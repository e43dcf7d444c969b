// One line to the program's standard output. Once the output path is bound
// (its stream open), a line goes through it (the caller and the local
// mirror); before that, or after the display was unhooked, straight to the
// local console, as the standard output of a DOS program is the screen until
// it is rebound.
//
// The output path sits above this layer, so it reaches it through a seam:
// StdOut().OutputPath, bound when the program is wired. An empty slot means
// the console only.
//
// Must never: fail or end the program.
#pragma once

#include <functional>
#include <string_view>

namespace qv {

struct StdOutHooks {
  // Writes the line through the output path and returns true, or returns
  // false when that path is not bound and the line belongs on the console.
  std::function<bool(std::string_view line)> OutputPath;
};
// The seam; never cleared by a state reset.
StdOutHooks& StdOut();

void WriteLnStdOut(std::string_view Txt);

}  // namespace qv
