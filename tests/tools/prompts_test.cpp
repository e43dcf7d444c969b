// qvtool prompts: source <-> prompt file, the refusals with their line
// numbers, the shipped English set, and the door's reader on a built file.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "output/prompt_file.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "prompts_file.h"
#include "prompts_source.h"
#include "qvtool.h"
#include "testsupport/temp_dir.h"
#include "records/visit_state.h"
#include "output/output_state.h"

namespace qv::tool {
namespace {

struct ToolRun {
  int rc;
  std::string out, err;
};

// Standard output is caught by swapping the buffer of std::cout, standard error by the test
// library. The old buffer must go back before the return, because the local stream that replaced
// it ends there.
ToolRun RunPromptsCaptured(const Args& args) {
  std::ostringstream out;
  auto* old = std::cout.rdbuf(out.rdbuf());
  ::testing::internal::CaptureStderr();
  const int rc = RunPrompts(args);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::cout.rdbuf(old);
  return {rc, out.str(), err};
}

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteText(const std::filesystem::path& p, const std::string& s) {
  // The temporary stream closes at the end of the statement, so the tool can read the whole file
  // right after the call.
  std::ofstream(p, std::ios::binary) << s;
}
// The source without its comment and empty lines: what a dump gives back.
std::string WithoutComments(const std::string& source) {
  std::istringstream in(source);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Just whole-line comments go. One that follows a text stays in, so a source compared with a
    // dump through this function must not have any.
    if (line.empty() || line[0] == ';') continue;
    out += line + "\n";
  }
  return out;
}

const std::filesystem::path kDemo = std::filesystem::path(QV_SOURCE_DIR) / "demo" / "prompts";

class PromptsToolTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(PromptsToolTest, DumpOfABuildGivesTheSourceBack) {
  // The entries differ in form on purpose: with and without a name, with escapes, with a comment
  // after the text, and with a CR LF ending.
  const std::string source =
      "; a comment\n"
      "1 tfDefPromptColor \"@0E@\"\n"
      "\n"
      "7 \"quote \\\" backslash \\\\ bell \\x07 cp437 \\xB3 trailing  \"  ; kept blanks\n"
      "300 \"a prompt the door does not use\"\r\n"
      "1401 tfRegular \"\"\n";  // an empty text is the same as no entry
  WriteText(dir / "in.txt", source);
  ASSERT_EQ(RunPromptsCaptured({"build", (dir / "in.txt").string(), (dir / "X.PRM").string()}).rc, 0);
  // A record is a length byte and 160 characters, and prompt n starts at byte (n - 1) * 161. The
  // highest number given sets the file's size, even though the text of 1401 is empty.
  EXPECT_EQ(std::filesystem::file_size(dir / "X.PRM"), 1401u * 161);
  const ToolRun dump = RunPromptsCaptured({"dump", (dir / "X.PRM").string()});
  ASSERT_EQ(dump.rc, 0) << dump.err;
  // The dump adds the name of prompt 7, which the source left out, prints 300 without one, and
  // skips 1401 because its text is empty.
  EXPECT_EQ(dump.out,
            "1 tfDefPromptColor \"@0E@\"\n"
            "7 tfDefWrongEntry \"quote \\\" backslash \\\\ bell \\x07 cp437 \\xB3 trailing  \"\n"
            "300 \"a prompt the door does not use\"\n");
}

TEST_F(PromptsToolTest, BadSourcesAreRefusedWithTheLineAndNothingIsWritten) {
  const std::string ok = "1 \"fine\"\n";
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"2 \"" + std::string(161, 'x') + "\"",
       "line 2: prompt 2 is 161 characters long, at most 160 fit a prompt"},
      {"1 \"again\"", "line 2: prompt 1 is already given on line 1"},
      {"0 \"zero\"", "line 2: prompt numbers start at 1"},
      {"65536 \"big\"", "line 2: prompt number above 65535"},
      {"tfGetZone \"x\"", "line 2: an entry begins with its prompt number"},
      {"2 \"open", "line 2: the text has no closing double quote"},
      {"2 \"bad \\q\"", "line 2: unknown escape"},
      {"2 \"caf\xC3\xA9\"", "line 2: character 195 in the text: write it as \\xHH"},
      {"2 \"x\" y", "line 2: only a ; comment may follow the text"},
      {"3000 tfGetZone \"x\"", "line 2: tfGetZone is prompt 1058, not 3000"},
      {"1058 tfGetNet \"x\"", "line 2: prompt 1058 is tfGetZone, not tfGetNet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteText(dir / "in.txt", ok + c.line + "\n");
    const ToolRun r = RunPromptsCaptured({"build", (dir / "in.txt").string(), (dir / "X.PRM").string()});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The directory is shared by all the cases, so an output file left by one refusal would also
    // fail the cases after it.
    EXPECT_FALSE(std::filesystem::exists(dir / "X.PRM"));
  }
}

TEST_F(PromptsToolTest, ExactlyOneHundredSixtyCharactersFit) {
  // 157 letters and three escapes, each one character of the text.
  WriteText(dir / "in.txt", "2 \"" + std::string(157, 'x') + "\\x41\\\\\\\"\"\n");
  ASSERT_EQ(RunPromptsCaptured({"build", (dir / "in.txt").string(), (dir / "X.PRM").string()}).rc, 0);
  const ToolRun dump = RunPromptsCaptured({"dump", (dir / "X.PRM").string()});
  // The escape \x41 comes back as a plain A, since it is printable. The backslash and the double
  // quote have to be escaped again.
  EXPECT_EQ(dump.out, "2 tfDefPromptChColor \"" + std::string(157, 'x') + "A\\\\\\\"\"\n");
}

TEST_F(PromptsToolTest, DamagedFilesAreReportedNotDumped) {
  // Two records of zeros: the first becomes the valid text "ok", and byte 161 is the length byte
  // of the second.
  std::vector<unsigned char> bytes(2 * 161, 0);
  bytes[0] = 2;
  bytes[1] = 'o';
  bytes[2] = 'k';
  bytes[161] = 161;  // record 2: a length beyond 160
  test::WriteBytes(dir / "BAD.PRM", bytes);
  ToolRun r = RunPromptsCaptured({"dump", (dir / "BAD.PRM").string()});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("record 2 has a length byte of 161"), std::string::npos) << r.err;
  // Record 1 is good, yet it is not printed: damage further on keeps the whole dump back.
  EXPECT_EQ(r.out, "");

  // Record 2 now has 20 of its 161 bytes. Its length byte goes back to 0, so that being cut short
  // is the one thing wrong with it.
  bytes.resize(161 + 20);
  bytes[161] = 0;
  test::WriteBytes(dir / "BAD.PRM", bytes);
  r = RunPromptsCaptured({"dump", (dir / "BAD.PRM").string()});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("record 2 is cut short"), std::string::npos) << r.err;
  EXPECT_EQ(RunPromptsCaptured({"dump"}).rc, 2);
}

TEST_F(PromptsToolTest, EnglishSetIsCompleteAndRoundTrips) {
  const std::string ansi = (kDemo / "ENGLISH.TXT").string(), rip = (kDemo / "ENGLISH.RIP").string();
  const std::string prm = (dir / "QUORVEL.PRM").string();
  ASSERT_EQ(RunPromptsCaptured({"build", ansi, prm, "--rip", rip}).rc, 0);
  const ToolRun check = RunPromptsCaptured({"check", prm, "--rip"});
  EXPECT_EQ(check.rc, 0) << check.out;
  const ToolRun dump = RunPromptsCaptured({"dump", prm, "--half", "ansi"});
  // This holds while ENGLISH.TXT is written just as a dump prints it: in number order, with the
  // same names, spacing and escapes.
  EXPECT_EQ(dump.out, WithoutComments(ReadText(ansi)));

  // An ANSI-only build of a set missing a door prompt fails the check.
  WriteText(dir / "part.txt", "1 \"@0E@\"\n1226 \"x\"\n");
  // The build replaces the complete file made above, and without --rip. The check after it
  // therefore leaves out --rip too.
  ASSERT_EQ(RunPromptsCaptured({"build", (dir / "part.txt").string(), prm}).rc, 0);
  const ToolRun partial = RunPromptsCaptured({"check", prm});
  EXPECT_EQ(partial.rc, 1);
  EXPECT_NE(partial.out.find("prompt 23 tfSysopNotified: no text"), std::string::npos) << partial.out;
}

TEST_F(PromptsToolTest, TheDoorReadsABuiltFile) {
  WriteText(dir / "a.txt", "1 \"ansi one\"\n2 \"ansi two\"\n40 \"ansi forty\"\n");
  WriteText(dir / "r.txt", "2 \"rip two\"\n");
  ASSERT_EQ(RunPromptsCaptured({"build", (dir / "a.txt").string(), (dir / "QUORVEL.PRM").string(), "--rip",
                                (dir / "r.txt").string()})
                .rc,
            0);
  // The visit state and the prompts are shared by the whole process, so both are reset before the
  // door's reader opens the built file.
  ResetVisitState();
  Out().Prompts.Reset();
  // OpenTextPrompts is passed no path: QVPROMPT leads it to the temporary directory, where the
  // file was built as QUORVEL.PRM.
  platform::FakeEnvironment env{{"QVPROMPT", dir.str()}};
  platform::ScopedEnvironment env_scope(env);
  OpenTextPrompts(false);
  EXPECT_EQ(GetText(2), "ansi two");
  EXPECT_EQ(GetText(40), "ansi forty");
  EXPECT_EQ(GetText(3), "");
  // Opening again with true switches to the RIP texts. Prompt 2 has its own there, while 1 and 40
  // fall back to the ANSI ones.
  OpenTextPrompts(true);
  EXPECT_EQ(GetText(2), "rip two");
  EXPECT_EQ(GetText(1), "ansi one") << "a prompt the RIP source leaves out takes the ANSI text";
  EXPECT_EQ(GetText(40), "ansi forty");
  // The file is closed while its directory still exists, and the reset keeps these prompts from
  // reaching a later test.
  CloseTextPrompts();
  Out().Prompts.Reset();
}

}  // namespace
}  // namespace qv::tool
