// Running a program on the sysop's terminal: the DOS shell of the sysop
// console on Linux. The program gets the terminal as its standard input,
// output and error and nothing else: every other descriptor of the door
// (the caller's socket, pipe or serial port, the shared files) is closed in
// the child before it starts, whatever its close-on-exec flag says. It runs
// in a process group of its own in the terminal's foreground, so Ctrl-C
// reaches it and not the door, and the door takes the foreground back when
// it ends.
//
// An interactive shell gets the door's prompt (DOS PROMPT notation: $_ a
// line break, $p the current directory, $g ">", ...) as its own and a
// command EXIT that leaves it, for the shells whose start-up file we can
// name: bash (--rcfile) and the POSIX shells (ENV: sh, dash, ksh, mksh,
// ash). The sysop's own start-up file (~/.bashrc, $ENV) is read first.
// Other shells (zsh, fish, csh) get only PROMPT in the environment.
//
// Errors are DOS EXEC codes: 2 the program (or the command's program) was
// not found, 8 not enough memory, 10 the environment or argument list was
// refused, 11 the file is not a program it can run; any other failure its
// DOS error code. The program's own exit status is never an error, except
// 127 and 126 from "/bin/sh -c", which the shell gives exactly when it could
// not find or not run the command.
//
// Must never: leave the door outside the terminal's foreground, or let the
// child inherit a signal the door ignores or blocks.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

struct TerminalRun {
  int terminal_fd = -1;  // the sysop's terminal; the program's 0, 1 and 2
  // The terminal is cleared (in its default colours), then `banner` is
  // written before the program starts (the status screen); line ends as
  // "\r\n".
  bool clear_screen = true;
  std::string banner;
  // Empty: the interactive shell `shell`; otherwise "/bin/sh -c command".
  std::string command;
  std::string shell = "/bin/sh";
  // The interactive shell's prompt, in DOS PROMPT notation; empty: the
  // shell's own.
  std::string dos_prompt;
};

struct TerminalRunResult {
  int exec_error = 0;    // 0, or the DOS EXEC code above
  int exit_status = -1;  // the program's exit status once it ran
  int prompt_error = 0;  // 0, or the errno of setting up the prompt (the shell ran without it)
};

TerminalRunResult RunOnTerminal(const TerminalRun& run);

// The DOS prompt as PS1, whose text a shell expands before showing it: a
// POSIX shell expands parameters ($PWD) and, with history (ksh, bash in
// its POSIX mode), "!" to the command number; bash decodes its backslash
// escapes first.
enum class PromptDialect { kPosix, kPosixHistory, kBash, kBashPosix };
std::string ShellPromptFromDos(std::string_view dos_prompt, PromptDialect dialect);

}  // namespace qv::platform
