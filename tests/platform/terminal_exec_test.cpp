// Running a program on the sysop's terminal, with a socket pair standing in
// for the terminal: what the program may inherit (the terminal and nothing
// else), the exec errors and exit statuses, and the door's prompt and EXIT
// in the interactive shells that take a start-up file.
#include "platform/terminal_exec.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

constexpr const char* kDoorPrompt = "Type \"EXIT\" to return to QUORVEL!$_$p$g";

// A terminal for the program: one end of a socket pair; the test types
// into and reads from the other.
class FakeTerminal {
 public:
  FakeTerminal() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      program_ = fds[0];
      test_ = fds[1];
    }
  }
  ~FakeTerminal() {
    if (program_ >= 0) close(program_);
    if (test_ >= 0) close(test_);
  }
  int fd() const { return program_; }
  // What the program will read, then the end of its input.
  void Type(const std::string& keys) {
    ASSERT_EQ(write(test_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    shutdown(test_, SHUT_WR);
  }
  // Everything the program wrote (it has ended).
  std::string Output() {
    std::string out;
    char buf[4096];
    pollfd p{test_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(test_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int program_ = -1, test_ = -1;
};

// Output as a terminal would show its lines: CSI sequences (ESC [ ...
// final) and carriage returns taken out.
std::string WithoutEscapes(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      continue;
    }
    if (s[i] != '\r') out += s[i];
  }
  return out;
}

TEST(TerminalExec, TheProgramInheritsTheTerminalAndNothingElse) {
  FakeTerminal term;
  // A descriptor without close-on-exec, as a BBS may hand one over.
  int leaked[2];
  ASSERT_EQ(pipe(leaked), 0);
  TerminalRun run;
  run.terminal_fd = term.fd();
  run.banner = "Command: DOS SHELL\r\n";
  run.command = "ls /proc/$$/fd; readlink /proc/$$/fd/0 /proc/$$/fd/2";
  const TerminalRunResult r = RunOnTerminal(run);
  close(leaked[0]);
  close(leaked[1]);
  EXPECT_EQ(r.exec_error, 0);
  EXPECT_EQ(r.exit_status, 0);
  const std::string out = term.Output();
  const std::string expected_start = "\x1b[0m\x1b[H\x1b[2JCommand: DOS SHELL\r\n0\n1\n2\n";
  EXPECT_EQ(out.substr(0, expected_start.size()), expected_start) << out;
  EXPECT_NE(out.find("socket:"), std::string::npos) << out;
}

TEST(TerminalExec, ExecErrorsAndExitStatuses) {
  test::TempDir dir;
  const std::string text_file = (dir.path() / "notes.txt").string();
  {
    std::FILE* f = std::fopen(text_file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("hello\n", f);
    std::fclose(f);
  }
  struct Case {
    const char* name;
    std::string command, shell;
    int exec_error, exit_status;
  };
  const Case cases[] = {
      {"the program's own status is no error", "exit 3", "", 0, 3},
      {"a command not found", "qv_no_such_command_here", "", 2, 127},
      {"a file that is not a program", text_file, "", 11, 126},
      {"a shell that does not exist", "", "/nonexistent/qvshell", 2, -1},
      {"a shell that is not a program", "", text_file, 11, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal term;
    term.Type("");
    TerminalRun run;
    run.terminal_fd = term.fd();
    run.command = c.command;
    if (!c.shell.empty()) run.shell = c.shell;
    const TerminalRunResult r = RunOnTerminal(run);
    EXPECT_EQ(r.exec_error, c.exec_error);
    EXPECT_EQ(r.exit_status, c.exit_status);
  }
  TerminalRun none;
  EXPECT_NE(RunOnTerminal(none).exec_error, 0) << "no terminal: nothing runs";
}

TEST(TerminalExec, InteractiveShellsShowTheDoorsPromptAndLeaveOnExit) {
  const std::string cwd = std::filesystem::current_path().string();
  for (const char* shell : {"/bin/sh", "/usr/bin/dash", "/bin/bash"}) {
    if (access(shell, X_OK) != 0) continue;
    SCOPED_TRACE(shell);
    FakeTerminal term;
    term.Type("echo ran\nEXIT 4\necho not reached\n");
    TerminalRun run;
    run.terminal_fd = term.fd();
    run.shell = shell;
    run.dos_prompt = kDoorPrompt;
    const TerminalRunResult r = RunOnTerminal(run);
    EXPECT_EQ(r.exec_error, 0);
    EXPECT_EQ(r.prompt_error, 0);
    EXPECT_EQ(r.exit_status, 4) << "EXIT left the shell with its status";
    const std::string out = WithoutEscapes(term.Output());  // as bash's readline writes it
    EXPECT_NE(out.find("Type \"EXIT\" to return to QUORVEL!\n" + cwd + ">"), std::string::npos) << out;
    EXPECT_NE(out.find("ran"), std::string::npos) << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
  }
}

TEST(TerminalExec, DosPromptsForEachShell) {
  struct Case {
    std::string dos;
    PromptDialect dialect;
    std::string ps1;
  };
  const Case cases[] = {
      {kDoorPrompt, PromptDialect::kPosix, "Type \"EXIT\" to return to QUORVEL!\n${PWD}>"},
      {kDoorPrompt, PromptDialect::kPosixHistory, "Type \"EXIT\" to return to QUORVEL!!\n${PWD}>"},
      {kDoorPrompt, PromptDialect::kBash, "Type \"EXIT\" to return to QUORVEL!\\n${PWD}>"},
      {kDoorPrompt, PromptDialect::kBashPosix, "Type \"EXIT\" to return to QUORVEL!!\\n${PWD}>"},
      // Codes in either case, literal $ ` \ kept literal, unknown codes dropped.
      {"$P$G $$5 a\\b `x` $L$B$Q$S$A$C$F$N$V$z", PromptDialect::kPosix, "${PWD}> \\$5 a\\\\b \\`x\\` <|= &()"},
      {"$$5 a\\b `x`$t", PromptDialect::kBash, "\\\\$5 a\\\\\\\\b \\\\`x\\\\`\\t"},
      {"trailing $", PromptDialect::kPosix, "trailing \\$"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellPromptFromDos(c.dos, c.dialect), c.ps1) << c.dos;
  }
}

}  // namespace
}  // namespace qv::platform
