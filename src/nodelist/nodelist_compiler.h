// The nodelist compiler: a FidoNet nodelist text (with any nodediffs applied
// first) and a cost table in, the nodelist database RURODOVU and the text it
// points into out, both in one output directory.
//
// It never leaves a half-written database: everything is written under
// temporary names and put in place only when all of it was written. A
// request refused or failing before that leaves the directory as it was; a
// failure while the files are put in place leaves either the old database
// whole or no database, never a mixed one. Only the files named
// here are touched: RURODOVU.DAT, RURODOVU.IX, a stale RURODOVU.DIA (whose
// journal must never be applied to the new files), the text file, and the
// temporary files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct NodeListCompileOptions {
  std::string NodeListPath;            // the nodelist text
  std::string OutDir;                  // where RURODOVU.* and the text go
  std::string CostPath;                // empty: every destination costs DefaultCost
  std::int16_t DefaultCost = 0;        // 0..32767 hundredths
  std::vector<std::string> DiffPaths;  // applied in this order
  bool Strict = false;                 // any bad line or a CRC fault refuses the list
};

enum class NodeListCompileStatus : std::uint8_t {
  kOk,
  kRefused,  // the data has a problem: a check failed (strict mode, CRC of a diff result, no entries)
  kFailed,   // the request or an input cannot be handled: unreadable files, bad cost table, I/O
};

struct NodeListCompileResult {
  NodeListCompileStatus Status = NodeListCompileStatus::kFailed;
  std::string Error;                  // why, when not kOk
  std::vector<std::string> Problems;  // "FILE(line): message", in order; errors and warnings
  std::uint32_t Errors = 0, Warnings = 0;

  std::string TextFile;  // name recorded in the header record
  std::uint16_t Crc = 0;
  std::uint32_t Records = 0;  // including the header
  std::uint32_t Zones = 0, Regions = 0, Nets = 0, Nodes = 0;
  std::uint32_t SysopEntries = 0;
};

NodeListCompileResult CompileNodeList(const NodeListCompileOptions& options);

}  // namespace qv
