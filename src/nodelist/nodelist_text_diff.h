// Applying a nodelist difference file (NODEDIFF.nnn) to the nodelist it was
// made against, giving the next nodelist. No I/O.
//
// The difference file's first line is a copy of the old list's first line;
// it must match, so that a diff is never applied to the wrong list. Then
// come editing commands, each on a line of its own, walking the old list
// from its first line:
//   Ann  add the nn lines that follow the command
//   Cnn  copy nn lines of the old list
//   Dnn  delete (skip) nn lines of the old list
// The commands must account for every line of the old list. Any fault leaves
// no result: a partly applied list would be a silently wrong nodelist.
//
// The result has CR LF line ends and no ^Z; its check value is verified
// against its own first line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nodelist/nodelist_text_crc.h"

namespace qv {

struct NodeDiffResult {
  bool Ok = false;              // the diff applied cleanly (the CRC is judged separately)
  std::string Text;             // the new list; empty unless Ok
  std::uint32_t ErrorLine = 0;  // line of the difference file where it failed (0: at its end)
  std::string Error;
  NodeListCrcCheck Crc;  // of Text, when Ok
};

NodeDiffResult ApplyNodeDiff(std::string_view old_list, std::string_view diff);

}  // namespace qv
