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
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// What the compiler is doing, for a progress display: the stage and how far
// it is in it (done of total steps).
enum class NodeListStage : std::uint8_t { kApplyingDiffs, kReadingList, kWritingDatabase };
using NodeListProgress = std::function<void(NodeListStage stage, std::uint64_t done, std::uint64_t total)>;

struct NodeListCompileOptions {
  std::string NodeListPath;            // the nodelist text
  std::string OutDir;                  // where RURODOVU.* and the text go
  std::string CostPath;                // empty: every destination costs DefaultCost
  std::int16_t DefaultCost = 0;        // 0..32767 hundredths
  std::vector<std::string> DiffPaths;  // applied in this order
  bool Strict = false;                 // any bad line or a CRC fault refuses the list
  NodeListProgress Progress;           // told as the work goes on; may be empty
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
  std::optional<std::uint16_t> StatedCrc;  // what the list's first line says, when it says
  // The database's records: the header record(s) and one per address.
  // Records == HeaderRecords + Zones + Regions + Nets + Nodes.
  std::uint32_t Records = 0;
  std::uint32_t HeaderRecords = 0;
  std::uint32_t Zones = 0, Regions = 0, Nets = 0, Nodes = 0;
  std::uint32_t ZoneNets = 0;  // of the nets, those a Zone line stands for (Z:Z/0)
  std::uint32_t SysopEntries = 0;
  // The text read and what was written.
  std::uint32_t Lines = 0, CommentLines = 0, PointLines = 0;
  std::uint32_t DiffsApplied = 0;
  std::string TextPath;     // where the text the database points into is
  bool TextWritten = false;  // false: it was already there, unchanged (or compiled in place)
  std::string DatabasePath;  // the file block, without extension
};

NodeListCompileResult CompileNodeList(const NodeListCompileOptions& options);

}  // namespace qv
