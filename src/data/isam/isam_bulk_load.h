// Building a new file block in one pass, from data records and key entries
// that are already in index order: the B-trees are built bottom-up (full
// leaf pages first, then each level above them) in memory, and the files are
// written with a few large writes instead of one per record and page.
//
// What it writes is a file block like any other: the engine opens it, the
// checker (IsamCheckFileBlock) accepts it, and every lookup and walk returns
// what it would return had the same records and entries been added one by
// one through BTAddRec and BTAddKey. The data file is byte for byte the one
// the engine writes; the index differs only in how the entries are spread
// over the pages (every page but the last two of a level holds 62 items, the
// last two share the rest, so every non-root page holds 31..62) and in the
// page numbers (leaves first, the root last), both of which the format
// leaves to the writer.
//
// Must never: touch a file block that is open in the engine (it creates the
// files afresh, as BTCreateFileBlock does), or leave a half-written block
// that opens: while it writes, the data file's modification mark is set, and
// on any failure the files are deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "data/isam/isam_format.h"

namespace qv {

// One entry of a key: the key string and the data record it belongs to.
struct IsamBulkKeyEntry {
  std::string_view Key;
  std::int32_t Ref = 0;
};

// How far the load is: steps done of the total, one step per record and per
// key entry, told every few thousand steps and at the end.
using IsamBulkProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Creates file block `name` (as BTCreateFileBlock: a path without extension,
// or "data;index") holding `records` (records.size() / DatSLen records of
// DatSLen bytes, references 1, 2, ...) and, for key k, the entries
// keys[k - 1]. Keys are cut to MaxKeyLen characters as BTAddKey cuts them.
// Each key's entries must be strictly ascending under IsamCompKeys (with the
// key's AllowDupK) and refer to records 1..count.
//
// Sets IsamOK and IsamError like an engine operation: the codes of
// BTCreateFileBlock for a bad definition, 10125 for a key longer than its
// KeyL, 10230 for an entry given twice (without duplicates: a key given
// twice), 10135 for a reference outside the records, 10170 for entries out
// of order, and the I/O codes. Nothing is written before every entry has been
// checked. Needs no running engine.
bool IsamBulkLoadFileBlock(std::string_view name, std::int32_t DatSLen, int NumberOfKeys,
                           const IsamIndDescr& IndexDescr, std::span<const std::uint8_t> records,
                           std::span<const std::span<const IsamBulkKeyEntry>> keys,
                           const IsamBulkProgress& progress = {});

}  // namespace qv
