// The sysop's shell, run for real on a socket pair standing in for the
// node's terminal: what the door lets go of and takes back and in which
// order, the status screen, the caller's two texts, the exec errors noted
// while the door goes on, no shell without a terminal, and the cut of a long
// command line.
#include "sysop/dos_shell.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_state.h"
#include "data/nodeinfo.h"
#include "output/output_state.h"
#include "records/flags.h"
#include "records/visit_state.h"
#include "sysop/sysop_fixture.h"
#include "sysop/sysop_hooks.h"
#include "testsupport/remote_line.h"
#include "testsupport/visit_install.h"

namespace qv {
namespace {

// Replaces the hooks around the shell with recorders and gives the console one end of a socket
// pair. The test writes the sysop's keys to the other end before Invoke and reads there afterwards
// what the terminal was sent. The order of the hook calls ends up in calls.
class ShellTest : public test::SysopTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, since the console, the hooks and the environment used below
    // are set up on top of it.
    SysopTest::SetUp();
    int fds[2];
    // Close-on-exec keeps a started program from inheriting the test's own two descriptors.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    terminal_ = fds[0];
    keyboard_ = fds[1];
    console.SetTerminalFd(terminal_);
    SysopHooks& h = SysopConsoleHooks();
    h.QvSavePort = [this] { calls.push_back("SavePort"); };
    h.CloseAllFiles = [this] {
      // The suffix records whether the console had been let go at the moment of the call, which
      // the order of the calls alone would not show.
      calls.push_back(std::string("CloseAllFiles") + (console.released() ? " released" : ""));
    };
    h.OpenAllFiles = [this] {
      calls.push_back(std::string("OpenAllFiles") + (console.released() ? " released" : "") +
                      (Data().NodeInfo.NodeInfoFile.IsOpen() ? " nodeinfo" : ""));
    };
    h.QvRestorePort = [this] { calls.push_back("RestorePort"); };
    // A fixed shell keeps the result independent of the SHELL variable of whoever runs the tests.
    env.Set("SHELL", "/bin/sh");
  }
  void TearDown() override {
    close(terminal_);
    close(keyboard_);
    SysopTest::TearDown();
  }
  // What the sysop types at the shell, then the end of the input.
  void SysopTypes(const std::string& keys) {
    ASSERT_EQ(write(keyboard_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    // Closing only the writing side gives the program an end of input, so a shell still reading
    // cannot wait forever. Reading from this end goes on working.
    shutdown(keyboard_, SHUT_WR);
  }
  // Everything written to the terminal (the program has ended).
  std::string TerminalShowed() {
    std::string out;
    char buf[4096];
    pollfd p{keyboard_, POLLIN, 0};
    // A timeout of 0 ends the loop as soon as nothing is waiting, so the read does not block while
    // the door's end is still open.
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(keyboard_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    for (const auto& r : reporter.reports) notes.push_back(r.text);
    return notes;
  }

  std::vector<std::string> calls;

 private:
  int terminal_ = -1, keyboard_ = -1;
};

TEST_F(ShellTest, ACommandRunsWithEverythingLetGoAndTakenBack) {
  const int colour_before = Out().Mirror.c;
  std::string cwd_before;
  fs.GetCurrentDir(cwd_before);
  SysopTypes("");
  Invoke("  echo ran; exit 3  ");
  // No entry carries " released": the files are closed before the console is let go and reopened
  // after it is taken back. The port is saved first and restored before the files are opened.
  EXPECT_EQ(calls, (std::vector<std::string>{"SavePort", "CloseAllFiles", "RestorePort", "OpenAllFiles nodeinfo"}));
  EXPECT_FALSE(console.released());
  EXPECT_EQ(console.reinits(), 1);
  EXPECT_TRUE(Data().NodeInfo.NodeInfoFile.IsOpen());
  // Output must go back to the serial line's flush function; otherwise the caller would see
  // nothing after the shell.
  EXPECT_EQ(Out().Stream.Output.FlushFunc, &SerialOutput) << "the output goes to the caller again";
  std::string cwd_after;
  fs.GetCurrentDir(cwd_after);
  EXPECT_EQ(cwd_after, cwd_before);
  EXPECT_TRUE(Notes().empty()) << "the program's own exit status is no exec error";
  const std::string shown = TerminalShowed();
  EXPECT_NE(shown.find("Caller : JOHN SMITH from Springfield is ONLINE at 38400 BPS.\r\n"), std::string::npos) << shown;
  // One search string covers the order on the screen: free space, the command with its outer
  // blanks removed, then straight away the program's own output.
  EXPECT_NE(shown.find("K bytes available.\r\nCommand: echo ran; exit 3\r\nran\n"), std::string::npos) << shown;
  EXPECT_EQ(line->sent.find("SYSOP DROPPED"), std::string::npos) << "only for the interactive shell";
  EXPECT_EQ(Out().Mirror.c, colour_before);
  // The mirror's colour is unchanged, but the program may have changed the terminal's, so an
  // escape sequence is expected on the caller's line.
  EXPECT_NE(line->sent.find("\x1b["), std::string::npos) << "the colour written again";
}

TEST_F(ShellTest, TheInteractiveShellTellsTheCallerAndLeavesOnExit) {
  // The upper-case EXIT is not a command of a POSIX shell by itself; it has to work here because
  // the prompt tells the sysop to type it. The last line shows that the shell really ended there.
  SysopTypes("echo inside\nEXIT\necho not reached\n");
  Invoke("");
  EXPECT_TRUE(Notes().empty());
  const std::string shown = TerminalShowed();
  EXPECT_NE(shown.find("Command: DOS SHELL\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Type \"EXIT\" to return to QUORVEL!\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("inside"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("not reached"), std::string::npos) << shown;
  const std::size_t dropped = line->sent.find("\r\nSYSOP DROPPED"), back = line->sent.find("\r\nSYSOP RETURNED\r\n");
  ASSERT_NE(dropped, std::string::npos) << line->sent;
  ASSERT_NE(back, std::string::npos) << line->sent;
  // The caller is told of the sysop's leaving before being told of the return.
  EXPECT_LT(dropped, back);
  EXPECT_GE(clock.waited_ms(), 1500) << "the caller had a moment to read it";
}

TEST_F(ShellTest, ALocalVisitShowsTheCallerOnLocallyAndSendsNothing) {
  // The flag selects the "locally" wording in place of the line speed.
  gfFlagOn(gfOnLocally);
  line->online = false;  // no modem caller
  SysopTypes("exit\n");
  Invoke("");
  EXPECT_NE(TerminalShowed().find("Caller : JOHN SMITH from Springfield is ONLINE locally.\r\n"), std::string::npos);
  // Searching for the bare word covers both the dropped and the returned text.
  EXPECT_TRUE(line->sent.find("SYSOP") == std::string::npos);
}

TEST_F(ShellTest, WhatCannotBeStartedIsNotedAndTheDoorGoesOn) {
  struct Case {
    const char* name;
    std::string command, shell, note;
  };
  const Case cases[] = {
      {"a command not found", "qv_no_such_command_here", "/bin/sh", "Exec error: File not found"},
      {"a shell not found", "", "/nonexistent/qvshell", "Exec error: File not found"},
      {"a file that is no program", QV_SOURCE_DIR "/tests/sysop/dos_shell_test.cpp", "/bin/sh",
       "Exec error: Invalid format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Notes and calls are emptied for each case, so the checks below cannot be met by what an
    // earlier case left.
    reporter.reports.clear();
    calls.clear();
    env.Set("SHELL", c.shell);
    // Invoke returns in spite of the failed start; the door reports it and carries on.
    Invoke(c.command);
    EXPECT_EQ(Notes(), std::vector<std::string>{c.note});
    // Even when nothing could be started, the last step is still the reopening of the files, with
    // node info open.
    EXPECT_EQ(calls.back(), "OpenAllFiles nodeinfo");
  }
}

TEST_F(ShellTest, NoTerminalNoShell) {
  console.SetTerminalFd(-1);
  Invoke("");
  EXPECT_EQ(Notes(), std::vector<std::string>{"DOS shell not available: the node has no local terminal"});
  // The terminal is checked before anything is let go: no port saved, no file closed, and no text
  // sent to the caller.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(console.reinits(), 0);
  EXPECT_TRUE(line->sent.empty());
}

TEST(ShellCommandLine, LongLinesAreCutAtABlank) {
  test::RecordingReporter reporter;
  const std::string tail(50, 'b');
  struct Case {
    std::string in, out;
    bool noted;
  };
  const Case cases[] = {
      {"  dir /w  ", "dir /w", false},
      {std::string(111, 'a'), std::string(111, 'a'), false},
      // 150 characters, the last blank before position 112 at position 100.
      {std::string(99, 'a') + " " + tail, std::string(99, 'a') + " ", true},
      {std::string(150, 'a'), std::string(80, 'a'), true},
      // A blank at position 81 is the last one looked at.
      {std::string(80, 'a') + " " + std::string(40, 'c'), std::string(80, 'a') + " ", true},
  };
  // A line of 111 characters passes whole. With a blank at position 100 the cut comes right after
  // it and keeps 100 characters, the blank included. Without a usable blank the first 80 remain,
  // and a blank at position 81 leaves 81.
  for (const Case& c : cases) {
    reporter.reports.clear();
    EXPECT_EQ(CleanUpCommandLine(c.in), c.out) << c.in;
    EXPECT_EQ(reporter.reports.size(), c.noted ? 1u : 0u) << c.in;
  }
  // The reports are those of the last case only, so that case has to be one that is cut; otherwise
  // at(0) throws.
  EXPECT_EQ(reporter.reports.at(0).text, "DOS shell command line exceeded 128 characters. Line truncated.");
}

}  // namespace
}  // namespace qv
