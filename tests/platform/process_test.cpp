/*
 * Checks environment lookups, first through a fake installed for a scope and then against the real
 * process environment, and runs commands through the real shell to see how their endings are
 * reported. Commands that leave a trace write into a temporary directory, which the test then
 * reads or polls.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

TEST(Environment, FakeIsUsedWhileInstalledAndUpperCasesTheName) {
  FakeEnvironment fake{{"QVNODEID", "3"}};
  {
    ScopedEnvironment scope(fake);
    EXPECT_EQ(GetEnvironmentString("QVNODEID"), "3");
    EXPECT_EQ(GetEnvironmentString("qvnodeid"), "3");
    EXPECT_EQ(GetEnvironmentString("QVPORTID"), "");
    // The scope refers to the fake itself, so changes made after installation are seen by the next
    // lookup.
    fake.Set("QVPORTID", "2");
    EXPECT_EQ(GetEnvironmentString("QVPORTID"), "2");
    fake.Unset("QVPORTID");
    EXPECT_EQ(GetEnvironmentString("QVPORTID"), "");
    EXPECT_EQ(GetEnvironmentString(""), "");
  }
  // Leaving the block destroyed the scope, which puts the real environment back.
  EXPECT_EQ(&CurrentEnvironment(), &RealEnvironment());
}

TEST(Environment, RealReadsTheProcessEnvironment) {
  ASSERT_EQ(setenv("QV_UTIL_TEST_VAR", "value one", 1), 0);
  EXPECT_EQ(GetEnvironmentString("QV_UTIL_TEST_VAR"), "value one");
  EXPECT_EQ(GetEnvironmentString("qv_util_test_var"), "value one");
  unsetenv("QV_UTIL_TEST_VAR");
  EXPECT_EQ(GetEnvironmentString("QV_UTIL_TEST_VAR"), "");
  // A name holding '=' cannot name a variable, so the lookup yields the empty string.
  EXPECT_EQ(GetEnvironmentString("A=B"), "");
}

TEST(Process, ProgramPathNamesThisTest) {
  const std::string path = ProgramPath();
  // This is the file name of the test's own executable, so renaming that program means changing
  // the text here.
  EXPECT_EQ(std::filesystem::path(path).filename(), "platform_process_test");
}

TEST(Process, ShellCommandReportsItsExitStatus) {
  EXPECT_EQ(RunShellCommand("exit 0", true).exit_status, 0);
  const ShellResult r = RunShellCommand("exit 7", true);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 7);
  // $$ is the shell's own process id; death by a signal is reported as 128 plus its number, here
  // 143.
  EXPECT_EQ(RunShellCommand("kill -TERM $$", true).exit_status, 128 + 15);
  EXPECT_EQ(RunShellCommand("no-such-command-qv 2>/dev/null", true).exit_status, 127);
  // The explicit length keeps the NUL inside the view. Such a command is refused before anything
  // starts.
  EXPECT_FALSE(RunShellCommand(std::string_view("a\0b", 3), true).started);
}

TEST(Process, CommandTextIsPassedUnquotedToTheShell) {
  test::TempDir dir;
  const std::string out = (dir / "out.txt").string();
  // The inner double quotes must reach the shell: without them printf would get two arguments and
  // write "ab".
  const ShellResult r = RunShellCommand("printf '%s' \"a b\" > '" + out + "'", true);
  EXPECT_EQ(r.exit_status, 0);
  const auto bytes = test::ReadBytes(out);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a b");
}

TEST(Process, CommandWithoutWaitRunsOnItsOwn) {
  test::TempDir dir;
  const std::string done = (dir / "done").string();
  // The command waits for a file we create only after the call returned, so
  // the call cannot have waited for it.
  const std::string go = (dir / "go").string();
  // The loop gives up after 500 sleeps of 0.01 s, about 5 s, so a failed test leaves no shell
  // running forever.
  const ShellResult r =
      RunShellCommand("i=0; while [ ! -e '" + go +
                          "' ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done; touch '" + done + "'",
                      false);
  EXPECT_TRUE(r.started);
  // Without waiting, 0 is not the command's own result, as it is still running.
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(done));
  test::WriteBytes(go, {});
  for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(done));
}

}  // namespace
}  // namespace qv::platform
