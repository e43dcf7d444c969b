// Module dosshell.
// The sysop's shell (Alt-D): the door lets go of everything a program run
// from the node's terminal might want (the serial port, the shared files,
// the node status file, the screen), runs the sysop's shell or one command
// on the terminal, and takes it all back; the caller stays connected and is
// told that the sysop stepped out and came back.
//
// On Linux an empty command is the sysop's shell ($SHELL, else /bin/sh),
// anything else "/bin/sh -c command"; the swap methods of the configuration
// have no meaning here and every value runs the shell the same way.
//
// Must never: run anything while the node has no local terminal (noted in
// the error log instead), end the program over a shell that could not be
// started, or return before the files, the port and the screen are back.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The prompt of the sysop's shell, in DOS PROMPT notation.
inline constexpr std::string_view kShellPrompt = "Type \"EXIT\" to return to QUORVEL!$_$p$g";
inline constexpr std::string_view kInteractiveShellName = "DOS SHELL";

// Runs Command, or the sysop's interactive shell when it is empty.
void Invoke(std::string_view Command);
// Trims blanks; a command of 112 characters or more is cut after the last
// blank between positions 81 and 111 (at 80 when there is none) and the cut
// noted in the error log.
std::string CleanUpCommandLine(std::string_view Txt);
// The status screen shown before the program runs: who is on, the free
// memory and the command; lines ended by CR LF.
std::string ShellStatusScreen();
// The error log's note for an exec result; empty for 0.
std::string ExecResultNote(int code);

}  // namespace qv
