// fennick's long options, besides the DOS-style arguments the BBS passes.
// The BBS's arguments ("/?", "-?", a user name) go on to start-up as they
// always did; a word that begins with two dashes is ours:
//   --help     what the program is and how it is started, on standard output;
//   --version  the version, on standard output;
//   any other  a usage error: the complaint and the usage line on standard
//              error.
// A long option is answered before anything else of the program runs: no
// local screen, no file of the BBS opened.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Exit code of a usage error.
inline constexpr int kFennickUsageExit = 2;

// nullopt: no long option, run the door. Otherwise the exit code (0 after
// --help and --version, 2 after a usage error), the text already written.
std::optional<int> FennickLongOptions(const std::vector<std::string>& args, std::ostream& out,
                                      std::ostream& err);

std::string FennickUsageText();
std::string FennickVersionText();

}  // namespace qv
