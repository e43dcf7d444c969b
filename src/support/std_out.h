// One line to the program's standard output. Once the output path is bound
// (its stream open), a line goes through it (the caller and the local
// mirror); before that, or after the display was unhooked, straight to the
// local console, as the standard output of a DOS program is the screen until
// it is rebound. A door without a local screen (no terminal, QVCONSOLE=none)
// still says what it has to say: the line goes to the process's own
// standard output (or standard error when that output is the caller's line).
//
// The output path sits above this layer, so it reaches it through a seam:
// StdOut().OutputPath, bound when the program is wired, like NoScreen, the
// process's own stream. An empty slot means the console only, or nowhere.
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
  // Writes text (a line with its line end) where the program's starter
  // reads it, for when the console shows nothing; the console's own text
  // device (output/display_setup) uses it too. Empty: the text is lost.
  std::function<void(std::string_view text)> NoScreen;
};
// The seam; never cleared by a state reset.
StdOutHooks& StdOut();

void WriteLnStdOut(std::string_view Txt);

}  // namespace qv
