// The program's standard output before the display is set up: the local
// screen, or, without one, the stream whoever started the program reads.
#include "support/std_out.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/console_headless.h"
#include "platform/console_memory.h"

namespace qv {
namespace {

class StdOutTest : public ::testing::Test {
 protected:
  StdOutTest() : saved_(StdOut()) {
    StdOut() = StdOutHooks{};
    StdOut().NoScreen = [this](std::string_view text) { starter += text; };
  }
  ~StdOutTest() override { StdOut() = saved_; }

  std::string starter;  // what reached the starter's stream

 private:
  StdOutHooks saved_;
};

TEST_F(StdOutTest, WithoutAScreenTheLineGoesToTheStarter) {
  platform::HeadlessConsole headless;
  platform::ScopedConsole in_force(headless);
  WriteLnStdOut("Unable to open communication port. Status = 2");
  EXPECT_EQ(starter, "Unable to open communication port. Status = 2\r\n");
  EXPECT_EQ(headless.CellAt(1, 1).ch, 'U') << "the cells are kept as on a real screen";
}

TEST_F(StdOutTest, AScreenOrTheOutputPathTakesTheLineAlone) {
  platform::MemoryConsole screen;
  platform::ScopedConsole in_force(screen);
  WriteLnStdOut("on the screen");
  EXPECT_EQ(screen.RowTextTrimmed(1), "on the screen");

  platform::HeadlessConsole headless;
  platform::ScopedConsole none(headless);
  std::string path;
  StdOut().OutputPath = [&path](std::string_view line) {
    path += line;
    return true;
  };
  WriteLnStdOut("to the caller");
  EXPECT_EQ(path, "to the caller");
  EXPECT_EQ(starter, "");
}

}  // namespace
}  // namespace qv
