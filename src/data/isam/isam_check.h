// The consistency walker: verifies every invariant of isam.h on a file block
// and reports each violation it finds, rather than stopping at the first.
//
// IsamCheckFileBlock reads the files of a closed file block (written by this
// engine or any other program) and never writes. CheckInvariants walks an
// open file block as the engine sees it (descriptors in memory, buffered
// pages before the file's) without disturbing the page buffer's order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/isam/isam_file_block.h"

namespace qv {

struct IsamCheckReport {
  std::vector<std::string> problems;  // one line each; at most kMaxProblems
  std::int64_t problems_found = 0;    // including those not listed
  bool unreadable = false;            // a file is missing or cannot be read
  std::vector<std::int64_t> entries;  // per key (index k-1): entries walked
  // Entries of a save-mode journal in the dialog file that nobody has
  // applied yet (0: none, or one that could not be applied, reported as a
  // problem of its own). It is one of the problems.
  std::int64_t journal_entries = 0;
  // Data slots of a block with keys that are on no free chain and that no
  // index references. Those whose first four bytes hold a free-chain link
  // (-1, or a slot of 1..NumRec other than their own) look like deleted
  // records lost from the chain; the others are live records in no index.
  // The format cannot tell a live record from a deleted one (a block may
  // keep records without keys, beginning with any bytes), so neither is
  // counted as a problem.
  std::int64_t slots_on_no_chain = 0;
  std::int32_t first_slot_on_no_chain = 0;
  std::int64_t records_in_no_index = 0;
  std::int32_t first_record_in_no_index = 0;

  static constexpr std::size_t kMaxProblems = 200;
  bool consistent() const { return !unreadable && problems_found == 0; }
  void Add(std::string problem);
};

IsamCheckReport IsamCheckFileBlock(std::string_view name);
IsamCheckReport CheckInvariants(const IsamFileBlock& fb);

}  // namespace qv
