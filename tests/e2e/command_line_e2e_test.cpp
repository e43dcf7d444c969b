// The Unix conventions of both programs, run as a user runs them: --help and
// --version answer on standard output with exit code 0, wrong usage
// complains on standard error with exit code 2, and neither opens a file of
// the BBS (they run here in an empty directory, which stays empty).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_programs.h"
#include "e2e/tmux_session.h"
#include "testsupport/temp_dir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;


// What one run left behind. An rc of -1 means there was no normal exit, so it cannot match the 0
// or 2 the tests expect.
struct Ran {
  int rc = -1;
  std::string out, err;
};

// Binary mode keeps line ends as the program wrote them. A file that cannot be opened reads as an
// empty string, without an error.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `argv` in `dir` with standard output and error kept apart.
Ran Run(const fs::path& dir, const std::vector<std::string>& argv) {
  // Each word is quoted so that the shell passes it on unchanged. With "&&" the program does not
  // start if the directory cannot be entered.
  std::string cmd = "cd " + ShellQuote(dir.string()) + " &&";
  for (const auto& a : argv) cmd += " " + ShellQuote(a);
  // The captured output goes beside `dir`, not into it: the fixture checks at the end that `dir`
  // is still empty. Each run overwrites the files of the one before.
  const fs::path out = dir.parent_path() / "out.txt", err = dir.parent_path() / "err.txt";
  cmd += " </dev/null >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
  // system() returns a wait status, not the exit code; the macros below take the code out of it.
  const int status = std::system(cmd.c_str());
  Ran r;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

class CommandLineE2E : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_); }
  // Runs after each test in the fixture, so the check that no file was created covers all of that
  // test's runs together.
  void TearDown() override { EXPECT_TRUE(fs::is_empty(dir_)) << "a help or usage run left files behind"; }
  // This member hides the free function of the same name, so the call has to be qualified.
  Ran Run(const std::vector<std::string>& argv) { return test::Run(dir_, argv); }

  // Must stay declared before dir_, whose initializer uses it: members are initialized in the
  // order of declaration.
  TempDir tmp_;
  fs::path dir_ = tmp_.path() / "cwd";
};

TEST_F(CommandLineE2E, HelpAndVersionGoToStandardOutput) {
  struct Case {
    std::vector<std::string> argv;
    std::string shown;
  };
  // `shown` is searched for anywhere in the output, so a row may give just the start of a usage
  // line or a single option name.
  const Case cases[] = {
      {{kFennick, "--help"}, "Usage: fennick [/?] [--help] [--version]"},
      {{kFennick, "--version"}, "fennick 4.00\n"},
      {{kFennick, "/x", "--help"}, "Usage: fennick"},  // a DOS-style option does not hide it
      {{kQvtool, "--help"}, "Usage: qvtool [OPTIONS] [SUBCOMMAND]"},
      {{kQvtool, "-h"}, "Usage: qvtool [OPTIONS] [SUBCOMMAND]"},
      {{kQvtool, "--version"}, "qvtool 4.00\n"},
      {{kQvtool, "help"}, "Usage: qvtool [OPTIONS] [SUBCOMMAND]"},
      {{kQvtool, "help", "nodelist"}, "Usage: qvtool nodelist [OPTIONS] SUBCOMMAND"},
      {{kQvtool, "rec", "build", "--help"}, "Usage: qvtool rec build [OPTIONS] TYPE IN OUT"},
      {{kQvtool, "nodelist", "compile", "--help"}, "--default-cost"},
  };
  for (const Case& c : cases) {
    // Reads argv[1], so a row in this table needs at least one argument after the program.
    SCOPED_TRACE(c.argv[0] + " " + c.argv[1]);
    const Ran r = Run(c.argv);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // Every command has its help, both ways of asking give the same.
  for (const char* command : {"rec", "isam", "nodelist", "prompts", "node", "serve", "demo"}) {
    SCOPED_TRACE(command);
    const Ran asked = Run({kQvtool, command, "--help"});
    EXPECT_EQ(asked.rc, 0) << asked.err;
    EXPECT_NE(asked.out.find(std::string("Usage: qvtool ") + command), std::string::npos) << asked.out;
    EXPECT_EQ(asked.err, "");
    const Ran via_help = Run({kQvtool, "help", command});
    EXPECT_EQ(via_help.rc, 0);
    // Compared in full with the first answer, so the two ways of asking cannot drift apart in
    // wording.
    EXPECT_EQ(via_help.out, asked.out);
  }
}

TEST_F(CommandLineE2E, WrongUsageComplainsOnStandardErrorWithTwo) {
  struct Case {
    std::vector<std::string> argv;
    std::string complaint;  // then the usage line of the command the mistake is in
    std::string usage;
  };
  // The usage text tells how far the command line was understood: "rec dump user" lacks its FILE
  // and must get the usage of "rec dump", while an unknown first word gets that of qvtool itself.
  const Case cases[] = {
      {{kFennick, "--frobnicate"}, "fennick: unknown option --frobnicate", "Usage: fennick"},
      {{kQvtool}, "qvtool: a command is required", "Usage: qvtool"},
      {{kQvtool, "frobnicate"}, "qvtool: no command 'frobnicate'", "Usage: qvtool"},
      {{kQvtool, "--frobnicate"}, "qvtool: no option '--frobnicate'", "Usage: qvtool"},
      {{kQvtool, "help", "frobnicate"}, "qvtool: no command 'frobnicate'", "Usage: qvtool help"},
      {{kQvtool, "rec", "dump", "user"}, "FILE is required", "Usage: qvtool rec dump"},
      {{kQvtool, "rec", "dump", "widget", "x"}, "unknown record type 'widget'", "Usage: qvtool rec dump"},
      {{kQvtool, "isam", "dump", "X", "--key", "one"}, "qvtool isam:", "Usage: qvtool isam dump"},
      {{kQvtool, "nodelist", "compile", "L", "--cost", "C", "--default-cost", "5"},
       "not both",
       "Usage: qvtool nodelist compile"},
      {{kQvtool, "prompts", "dump", "F", "--half", "left"}, "qvtool prompts:", "Usage: qvtool prompts dump"},
      {{kQvtool, "demo"}, "DIR is required", "Usage: qvtool demo"},
  };
  for (const Case& c : cases) {
    std::string line;
    // Keeps the last path component, which shortens the long program path in the trace. One row
    // has no argument at all, so the trace is built in a loop instead of from fixed positions.
    for (const auto& a : c.argv) line += fs::path(a).filename().string() + " ";
    SCOPED_TRACE(line);
    const Ran r = Run(c.argv);
    EXPECT_EQ(r.rc, 2);
    // Standard output must stay empty on a mistake, so that a caller who pipes it on does not take
    // a complaint for data.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace qv::test
