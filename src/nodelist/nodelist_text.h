// Reader of a FidoNet nodelist text (the St. Louis format): bytes in,
// addressed entries and a list of problems out. No I/O.
//
// Lines end in CR LF or LF; a trailing ^Z ends the file. Lines starting with
// ';' are comments of any flavour (";A", ";S", ";U", ";F", ";E" ...); ";E"
// lines are rejected entries kept for reference and are never data. A data
// line is keyword,number,name,location,sysop,phone,baud[,flags...] with the
// keyword Zone, Region, Host, Hub, Pvt, Hold, Down or empty. Boss and Point
// lines (point lists) are skipped. An unknown keyword is read as a node line
// and reported.
//
// Addresses: a Zone line opens zone Z and also stands for net Z, the net of
// the nodes listed right after it; a Region or Host line opens net N (so the
// nodes under a Region line are Z:R/node); every other line is a node of the
// net in force.
//
// A bad line (too few fields, a number that is not 1..65535, an address given
// twice, more than 1024 characters, a node before any Zone line) is reported
// with its line number and left out; the lines under a Zone, Region or Host
// line that was left out are left out too, rather than filed under the wrong
// net. Whether any of that is acceptable is the caller's decision.
//
// The entries hold views into the text: keep the text alive while using them.
// Text fields are as written, underscores and all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/nodelist_record.h"
#include "nodelist/nodelist_text_crc.h"
#include "records/qvtype_basic.h"

namespace qv {

// Longest line the reader accepts, without its line end.
inline constexpr std::size_t kNodeListMaxLineLen = 1024;
// Fields a data line must have: keyword through baud rate.
inline constexpr std::size_t kNodeListMinFields = 7;

enum class NodeListKeyword : std::uint8_t { kNone, kZone, kRegion, kHost, kHub, kPvt, kHold, kDown, kOther };

struct NodeListEntry {
  NodeAddressType Address{};  // point always 0
  NodeType Mode = ntNode;
  NodeListKeyword Keyword = NodeListKeyword::kNone;
  // True for the net Z:Z/0 that a Zone line stands for besides its own Z:0/0.
  bool ZoneNet = false;
  std::uint32_t LineNumber = 0;  // 1-based
  std::uint32_t Offset = 0;      // byte offset of the line's first byte in the text
  std::string_view Name, Location, Sysop, Phone;
};

struct NodeListProblem {
  enum Severity : std::uint8_t { kWarning, kError };  // an error left the line out
  std::uint32_t LineNumber = 0;                       // 0: the file as a whole
  Severity Level = kError;
  std::string Message;
};

struct NodeListText {
  std::vector<NodeListEntry> Entries;  // in line order; a zone's net follows its zone
  std::vector<NodeListProblem> Problems;
  std::string_view HeaderLine;  // the first line, without its line end
  NodeListCrcCheck Crc;
  std::optional<std::uint16_t> DayNumber;

  std::uint32_t Lines = 0;
  std::uint32_t CommentLines = 0;   // every ';' line, including the rejected ones
  std::uint32_t RejectedLines = 0;  // ";E"
  std::uint32_t PointLines = 0;     // Boss and Point lines skipped
  std::uint32_t EmptyLines = 0;
  std::uint32_t Zones = 0, Regions = 0, Hosts = 0, Nodes = 0;  // entries taken, by line kind
  std::uint32_t Errors = 0;
  std::uint32_t Warnings = 0;

  // Addresses the text itself lists (the zones' own nets not counted).
  std::uint32_t Addresses() const { return Zones + Regions + Hosts + Nodes; }
};

NodeListText ReadNodeListText(std::string_view text);

// "Zone", "Host", ... for a message; "" for kNone.
std::string_view NodeListKeywordName(NodeListKeyword k);

}  // namespace qv
