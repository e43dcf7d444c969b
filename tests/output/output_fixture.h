// A fresh output path for each test: the standard output stream bound to the
// output device with its 1025-byte buffer, the caller's bytes collected, the
// virtual screen blank in attribute 7, no local bell.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "output/com_out.h"
#include "output/output_device.h"
#include "output/output_state.h"

namespace qv::test {

class OutputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    OutputState& o = Out();
    o.Reset();
    caller.clear();
    o.Hooks.LocalBellProc = nullptr;
    o.Hooks.SerialOutputProc = [this](std::string_view s) { caller += s; };
    AssignSerial(o.Stream.Output);
    SetTextBuf(o.Stream.Output, o.Stream.OBuf.data(), o.Stream.OBuf.size());
    OpenText(o.Stream.Output, fmOutput);
    o.Mirror.VirtualScreen.BlankAll(7);
  }
  void TearDown() override { Out().Reset(); }

  // Each chunk is one write statement of the program.
  void Feed(const std::vector<std::string>& chunks) {
    for (const std::string& chunk : chunks) Write(Out().Stream.Output, chunk);
  }
  // The characters of a mirror row, trailing blanks cut.
  static std::string Row(int r) { return LineText(Out().Mirror.VirtualScreen.Row(r)); }
  static std::string LineText(const TScrollbackLine& line) {
    std::string s;
    for (const TScreenCell& cell : line.Cells) s += static_cast<char>(cell.Ch ? cell.Ch : ' ');
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  static std::uint8_t AttrAt(int r, int col) { return Out().Mirror.VirtualScreen.At(r, col).Attr; }

  std::string caller;  // everything the caller received, in order
};

}  // namespace qv::test
