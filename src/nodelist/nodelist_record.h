// The nodelist database RURODOVU: its 21-byte record, its four keys and the
// key strings built for them.
//
// The file block is written by the nodelist compiler and read by the door;
// other programs of the BBS read it too. Sizes, offsets, key numbers, key
// lengths and enumeration values are embedded in those files: never change
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "data/isam/key_encodings.h"
#include "platform/pstring.h"

namespace qv {

// What a record stands for. One byte in the record.
enum NodeType : std::uint8_t { ntZone = 0, ntNet = 1, ntRegion = 2, ntNode = 3 };

#pragma pack(push, 1)

// Header layout, record 1 only, from offset 4.
//   off size field
//     4   13 NodeListFile  nodelist text file name, in the nodelist directory
//    17    4 NodeListCrc   CRC-16 of that text file (as its header states it)
struct NodeListHeaderLayout {
  PString<12> NodeListFile;
  std::int32_t NodeListCrc;
};

// Entry layout, every other record, from offset 4.
//   off size field
//     4    2 Zone
//     6    2 Net         net or region; 0 in a zone's own record
//     8    2 Node        0 in a zone's, region's or net's own record
//    10    2 Point       always 0
//    12    4 NodeOffset  byte offset of the entry's line in the text file
//    16    2 Cost        hundredths of the currency unit
//    18    1 NodeMode    NodeType
//    19    2 Reserved
struct NodeListEntryLayout {
  std::uint16_t Zone;
  std::uint16_t Net;
  std::uint16_t Node;
  std::uint16_t Point;
  std::int32_t NodeOffset;
  std::int16_t Cost;
  NodeType NodeMode;
  std::uint8_t Reserved[2];
};

// NodeListType: one data record of RURODOVU.DAT, 21 bytes.
//   off size field
//     0    4 Status  0 in a live record (the ISAM engine's free-chain link otherwise)
//     4   17 Header (record 1) or Entry (all others), sharing offset 4
struct NodeListType {
  NodeListType() : Entry{} {}  // all zero: a live, empty entry

  std::int32_t Status = 0;
  union {
    NodeListHeaderLayout Header;
    NodeListEntryLayout Entry;
  };
};

#pragma pack(pop)

static_assert(sizeof(NodeListHeaderLayout) == 17);
static_assert(sizeof(NodeListEntryLayout) == 17);
static_assert(sizeof(NodeListType) == 21);
static_assert(std::is_trivially_copyable_v<NodeListType>);
static_assert(offsetof(NodeListType, Status) == 0);
static_assert(offsetof(NodeListType, Header) == 4);
static_assert(offsetof(NodeListType, Entry) == 4);
static_assert(offsetof(NodeListType, Header) + offsetof(NodeListHeaderLayout, NodeListFile) == 4);
static_assert(offsetof(NodeListType, Header) + offsetof(NodeListHeaderLayout, NodeListCrc) == 17);
static_assert(offsetof(NodeListType, Entry) + offsetof(NodeListEntryLayout, Zone) == 4);
static_assert(offsetof(NodeListType, Entry) + offsetof(NodeListEntryLayout, Net) == 6);
static_assert(offsetof(NodeListType, Entry) + offsetof(NodeListEntryLayout, Node) == 8);
static_assert(offsetof(NodeListType, Entry) + offsetof(NodeListEntryLayout, Point) == 10);
static_assert(offsetof(NodeListType, Entry) + offsetof(NodeListEntryLayout, NodeOffset) == 12);
static_assert(offsetof(NodeListType, Entry) + offsetof(NodeListEntryLayout, Cost) == 16);
static_assert(offsetof(NodeListType, Entry) + offsetof(NodeListEntryLayout, NodeMode) == 18);
static_assert(offsetof(NodeListType, Entry) + offsetof(NodeListEntryLayout, Reserved) == 19);

// The file block and its shape.
inline constexpr std::string_view kNodeListDbName = "RURODOVU";
inline constexpr std::int32_t kNodeListRecLen = 21;
inline constexpr std::int32_t kNodeListHeaderRef = 1;  // record 1: the header layout
inline constexpr int kNodeListNumKeys = 4;

// Key numbers. Key 1 is the unique key the door opens the block with. They
// live in their own namespace: SysopKey is also a result of the sysop keys.
namespace nodelist {
inline constexpr int ZoneNetNodeKey = 1;  // zone, net, node, point: every record but the header
inline constexpr int SysopKey = 2;        // packed sysop name: node records, duplicates allowed
inline constexpr int ZoneKey = 3;         // one entry per zone, pointing to its own record
inline constexpr int ZoneNetKey = 4;      // one entry per net and region, pointing to its own record
}  // namespace nodelist

// Fixed key lengths and duplicate flags, in key order (index 0 = key 1).
inline constexpr int kNodeListKeyLen[kNodeListNumKeys] = {8, 12, 2, 4};
inline constexpr bool kNodeListKeyDups[kNodeListNumKeys] = {false, true, false, false};

// Packed width of a sysop name in key 2 (12 bytes hold 16 characters).
inline constexpr std::size_t kSysopKeyLen = 12;

// Key strings. Every number is a word, high byte first.
inline std::string BuildZoneNetNodeKey(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                                       std::uint16_t point = 0) {
  return WordToKey(zone) + WordToKey(net) + WordToKey(node) + WordToKey(point);
}
// `sysop` as a caller types it: blanks between the words, any case. (The
// nodelist text's underscores must become blanks before the key is built.)
inline std::string BuildSysopKey(std::string_view sysop) { return Pack6BitKeyUC(sysop, kSysopKeyLen); }
// Key 3 is the compiler's own choice; the door only walks it in order.
inline std::string BuildZoneKey(std::uint16_t zone) { return WordToKey(zone); }
inline std::string BuildZoneNetKey(std::uint16_t zone, std::uint16_t net) {
  return WordToKey(zone) + WordToKey(net);
}

}  // namespace qv
