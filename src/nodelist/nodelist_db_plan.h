// What the nodelist database will hold, worked out in memory from a read
// nodelist text and a cost table: every record and every key entry, in the
// order they are written. No I/O; the writer (nodelist_db_writer.h) stores
// the plan through the ISAM engine.
//
// Invariants of a plan:
//  1. Records[0] is reference 1, the header; Records[i] is reference i + 1.
//  2. Every other record has exactly one key 1 entry, and no two share one.
//  3. Key 2 holds node records only; keys 3 and 4 one entry per zone, and
//     per net or region, each pointing to that zone's or net's own record.
//  4. Each key's entries are sorted in index order (key string, then
//     reference), so they go into the B-tree in ascending order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/nodelist_record.h"

namespace qv {

// Only named here: the writer, which includes the ISAM engine, needs neither
// the reader's nor the cost table's headers.
class CostTable;
struct NodeListText;

struct NodeListKeyEntry {
  std::string Key;
  std::int32_t Ref = 0;
};

struct NodeListDbPlan {
  std::vector<NodeListType> Records;
  std::array<std::vector<NodeListKeyEntry>, kNodeListNumKeys> Keys;  // Keys[k - 1]: key k
};

// The sysop's name as key 2 holds it: the text's underscores read as blanks.
std::string SysopKeyOf(std::string_view sysop_field);

// `text_file_name` and `crc` go into the header record.
NodeListDbPlan PlanNodeListDb(const NodeListText& text, const CostTable& cost,
                              std::string_view text_file_name, std::uint16_t crc);

}  // namespace qv
