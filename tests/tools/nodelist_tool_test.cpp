// qvtool nodelist: the command line and its exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "qvtool.h"
#include "testsupport/temp_dir.h"

namespace qv::tool {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(QV_SOURCE_DIR) + "/demo/";
const std::string kShared = std::string(QV_TEST_DATA_DIR) + "/nodelists/";

// The cases share one output directory and run in table order, so what one compile writes is still
// there for the next. The files checked after the loop are leftovers of those runs.
TEST(QvtoolNodelist, ExitCodes) {
  test::TempDir out;
  const std::string dir = out.str();
  {
    // The inner block closes the stream, so the text is on disk before the first case compiles it.
    // Its first line states no CRC and its last has too few fields: a plain run exits 0 in spite
    // of both, a --strict run exits 1.
    std::ofstream bad(out / "BAD.001", std::ios::binary);
    bad << ";A no CRC here\r\nZone,1,NA,US,Z,1-1,9600\r\n,5,Short\r\n";
  }
  struct Case {
    Args args;
    int code;
  };
  // Exit code 2 stands for a refused command line, 1 for a list with problems under --strict, and
  // 0 for a finished compile. A cost file and a default cost are each accepted alone, but not
  // together.
  const Case cases[] = {
      {{}, 2},
      {{"compile"}, 2},
      {{"frobnicate", kDemo + "NODELIST.001"}, 2},
      {{"compile", kDemo + "NODELIST.001", "--out"}, 2},
      {{"compile", kDemo + "NODELIST.001", "--out", dir, "--cost", kDemo + "COST.CFG", "--default-cost", "5"},
       2},
      {{"compile", kDemo + "NODELIST.001", "--out", dir, "--default-cost", "-40000"}, 2},
      {{"compile", kDemo + "NODELIST.001", "--out", dir, "--diff"}, 2},
      {{"compile", kDemo + "NODELIST.001", "extra", "--out", dir}, 2},
      {{"compile", (out / "BAD.001").string(), "--out", dir, "--strict"}, 1},
      {{"compile", (out / "BAD.001").string(), "--strict"}, 1},
      {{"compile", (out / "BAD.001").string()}, 0},  // skipped line and missing CRC reported, rest compiled
      {{"compile", kDemo + "NODELIST.001", "--out", dir, "--cost", kDemo + "COST.CFG", "--strict"}, 0},
      {{"compile", kShared + "NODELIST.362", "--diff", kShared + "NODEDIFF.003", "--out", dir, "--strict"},
       0},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(RunNodelist(c.args), c.code) << line;
  }
  EXPECT_TRUE(fs::exists(out / "RURODOVU.DAT"));
  // NODEDIFF.003 applied to NODELIST.362 gives a list under a new name, NODELIST.003.
  EXPECT_TRUE(fs::exists(out / "NODELIST.003"));
  EXPECT_TRUE(fs::exists(out / "NODELIST.001"));
}

// What the compiler did, as the sysop reads it: the diff applied, the text
// and the database written, and record counts whose parts add up.
TEST(QvtoolNodelist, ReportsWhatItDidWithCountsThatAddUp) {
  test::TempDir out;
  ::testing::internal::CaptureStdout();
  const int rc = RunNodelist({"compile", kShared + "NODELIST.362", "--diff", kShared + "NODEDIFF.003", "--out",
                              out.str(), "--default-cost", "5"});
  const std::string report = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0) << report;
  EXPECT_NE(report.find("applied " + kShared + "NODEDIFF.003\n"), std::string::npos) << report;
  EXPECT_NE(report.find("NODELIST.003: "), std::string::npos) << report;
  EXPECT_NE(report.find("CRC 02616 as the list states"), std::string::npos) << report;
  EXPECT_NE(report.find("wrote " + (out / "NODELIST.003").string()), std::string::npos) << report;
  // Group 1 is the total and groups 2 to 6 are its parts, in the order header, zones, regions,
  // nets, nodes. The loop below depends on that order.
  const std::regex counts(
      R"(RURODOVU\.DAT and \.IX: ([0-9]+) records = ([0-9]+) header \+ ([0-9]+) zones \+ ([0-9]+) regions \+ )"
      R"(([0-9]+) nets \+ ([0-9]+) nodes)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(report, m, counts)) << report;
  long parts = 0;
  for (int i = 2; i <= 6; ++i) parts += std::stol(m[i]);
  EXPECT_EQ(std::stol(m[1]), parts) << report;
  // The fixed total catches records lost from both the total and a part, which the sum alone would
  // let through.
  EXPECT_EQ(std::stol(m[1]), 33590);
}

}  // namespace
}  // namespace qv::tool
