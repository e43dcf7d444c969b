// Nodelist text reader; see nodelist_text.h.
#include "nodelist/nodelist_text.h"

#include <array>
#include <bit>
#include <vector>

namespace qv {
namespace {

// Gives each zone, net and node its own 16 bits, so no two addresses share a key: 1:2/3 becomes
// 0x100020003. The point is left out because entries always have point 0.
std::uint64_t PackAddress(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  return (std::uint64_t{zone} << 32) | (std::uint64_t{net} << 16) | node;
}

// The addresses read so far and the entry each belongs to: open addressing
// with linear probing, at most half full. A slot holds only the entry's
// index plus 1 (0: empty) and the zone-net bit; the address itself is the
// entry's.
class SeenAddresses {
 public:
  struct Seen {
    std::uint32_t index;  // into the entries
    bool zone_net;        // the implied net of a Zone line, which an explicit line replaces
  };

  SeenAddresses(const std::vector<NodeListEntry>& entries, std::size_t expected) : entries_(entries) {
    std::size_t n = 64;
    while (n < 2 * expected) n *= 2;
    slots_.assign(n, 0);
  }

  // The entry of `address` when it was seen (`inserted` false); otherwise
  // `value` is entered for it.
  Seen Find(std::uint64_t address, Seen value, bool& inserted) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    std::uint32_t& slot = Probe(address);
    inserted = slot == 0;
    if (inserted) {
      slot = Pack(value);
      ++used_;
      return value;
    }
    return {(slot & kIndexMask) - 1, (slot & kZoneNetBit) != 0};
  }
  // Makes `address`, which is there, belong to `value` instead.
  void Replace(std::uint64_t address, Seen value) { Probe(address) = Pack(value); }

 private:
  static constexpr std::uint32_t kZoneNetBit = 0x80000000u;
  static constexpr std::uint32_t kIndexMask = ~kZoneNetBit;
  static std::uint32_t Pack(Seen s) { return (s.index + 1) | (s.zone_net ? kZoneNetBit : 0); }

  std::uint64_t AddressOf(std::uint32_t slot) const {
    const NodeAddressType& a = entries_[(slot & kIndexMask) - 1].Address;
    return PackAddress(a.Zone, a.Net, a.Node);
  }
  std::uint32_t& Probe(std::uint64_t address) {
    // Fibonacci hashing: the product's top bits pick the slot.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i =
        static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(slots_.size())));
    while (slots_[i] != 0 && AddressOf(slots_[i]) != address) i = (i + 1) & mask;
    return slots_[i];
  }
  void Grow() {
    std::vector<std::uint32_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    for (const std::uint32_t s : old)
      if (s != 0) Probe(AddressOf(s)) = s;
  }

  const std::vector<NodeListEntry>& entries_;
  std::vector<std::uint32_t> slots_;  // a power of two of them
  std::size_t used_ = 0;
};

std::string FormatAddress(const NodeAddressType& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
}

// Folds only `a`, and only ASCII letters; `lower` must already be lower case or nothing can match.
bool EqualsFolded(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// An empty keyword is an ordinary node line, so it must stay apart from kOther, which draws a
// warning. The field is compared untrimmed: "HOST" matches, " Host" with a leading blank is
// kOther.
NodeListKeyword ClassifyKeyword(std::string_view k) {
  if (k.empty()) return NodeListKeyword::kNone;
  struct Known {
    std::string_view lower;
    NodeListKeyword kw;
  };
  static constexpr Known kKnown[] = {
      {"zone", NodeListKeyword::kZone}, {"region", NodeListKeyword::kRegion},
      {"host", NodeListKeyword::kHost}, {"hub", NodeListKeyword::kHub},
      {"pvt", NodeListKeyword::kPvt},   {"hold", NodeListKeyword::kHold},
      {"down", NodeListKeyword::kDown},
  };
  for (const auto& k2 : kKnown)
    if (EqualsFolded(k, k2.lower)) return k2.kw;
  return NodeListKeyword::kOther;
}

bool IsPointListKeyword(std::string_view k) { return EqualsFolded(k, "boss") || EqualsFolded(k, "point"); }

// The state of one pass: the zone and net in force, and the addresses seen.
class Reader {
 public:
  explicit Reader(NodeListText& out) : out_(out) {}

  // Must be called for every line in file order, since each line is read against the zone and net
  // left by the ones before it. Finish comes once, after the last line.
  void Line(std::string_view line, std::uint32_t number, std::uint32_t offset);
  void Finish();

 private:
  // kNone holds until the first Zone line. kSkipped means the line that should have opened the
  // context was bad, so its dependants are refused.
  enum class Context : std::uint8_t { kNone, kValid, kSkipped };

  // Raises the counter together with the list, so Errors and Warnings keep matching what Problems
  // holds.
  void Problem(std::uint32_t line, NodeListProblem::Severity level, std::string message) {
    (level == NodeListProblem::kError ? out_.Errors : out_.Warnings)++;
    out_.Problems.push_back({line, level, std::move(message)});
  }
  void Error(std::uint32_t line, std::string message) {
    Problem(line, NodeListProblem::kError, std::move(message));
  }
  // Files the entry under its address unless the address is taken; returns
  // whether it was taken in.
  bool Add(NodeListEntry e);

  NodeListText& out_;
  Context zone_ctx_ = Context::kNone;
  Context net_ctx_ = Context::kNone;
  std::string_view skipped_kind_;  // keyword of the line that put the context out
  std::uint16_t zone_ = 0, net_ = 0;
  using Seen = SeenAddresses::Seen;
  SeenAddresses seen_{out_.Entries, out_.Entries.capacity()};
  std::vector<bool> dropped_;  // per entry: replaced by an explicit line
  bool any_dropped_ = false;
};

bool Reader::Add(NodeListEntry e) {
  const std::uint64_t key = PackAddress(e.Address.Zone, e.Address.Net, e.Address.Node);
  bool inserted = false;
  const Seen seen =
      seen_.Find(key, Seen{static_cast<std::uint32_t>(out_.Entries.size()), e.ZoneNet}, inserted);
  if (!inserted) {
    if (seen.zone_net && !e.ZoneNet) {
      // An explicit Region or Host line for the zone's own net number.
      dropped_[seen.index] = true;
      any_dropped_ = true;
      seen_.Replace(key, Seen{static_cast<std::uint32_t>(out_.Entries.size()), false});
    } else {
      if (!e.ZoneNet)
        Error(e.LineNumber, "address " + FormatAddress(e.Address) + " given twice (first on line " +
                                std::to_string(out_.Entries[seen.index].LineNumber) + ")");
      return false;
    }
  }
  out_.Entries.push_back(e);
  dropped_.push_back(false);
  return true;
}

void Reader::Line(std::string_view line, std::uint32_t number, std::uint32_t offset) {
  if (line.empty()) {
    ++out_.EmptyLines;
    return;
  }
  // Comments are dealt with before the length check, so a long comment is never an error. A ";E"
  // line raises both counters.
  if (line.front() == ';') {
    ++out_.CommentLines;
    if (line.size() >= 2 && line[1] == 'E') ++out_.RejectedLines;
    return;
  }
  if (line.size() > kNodeListMaxLineLen) {
    Error(number, "line longer than " + std::to_string(kNodeListMaxLineLen) + " characters");
    return;
  }

  // Fields 0..5 as views; count up to the minimum.
  std::array<std::string_view, 6> f;
  std::size_t fields = 0, pos = 0;
  // Stops at the required minimum, so further flags are neither split nor counted. The seventh
  // field is counted but not stored, as `f` has room for six. "Zone,2,Name" ends with fields at 3,
  // and the rest of `f` stays empty.
  while (fields < kNodeListMinFields) {
    const std::size_t comma = line.find(',', pos);
    if (fields < f.size())
      f[fields] = line.substr(pos, comma == std::string_view::npos ? comma : comma - pos);
    ++fields;
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }

  // Tested before the field count and the keyword, otherwise a short Boss or Point line would be
  // an error and a full one would be read as a node with an unknown keyword.
  if (IsPointListKeyword(f[0])) {
    ++out_.PointLines;
    return;
  }
  const NodeListKeyword kw = ClassifyKeyword(f[0]);
  const bool opens_zone = kw == NodeListKeyword::kZone;
  const bool opens_net = kw == NodeListKeyword::kRegion || kw == NodeListKeyword::kHost;
  std::string_view kind = opens_zone ? "Zone" : opens_net ? NodeListKeywordName(kw) : "node";

  // Whatever is wrong with a Zone, Region or Host line also puts out the
  // lines that depend on it, until the next line of that rank.
  auto fail = [&](std::string message) {
    Error(number, std::move(message));
    if (opens_zone) {
      zone_ctx_ = net_ctx_ = Context::kSkipped;
      skipped_kind_ = "Zone";
    } else if (opens_net && zone_ctx_ == Context::kValid) {
      net_ctx_ = Context::kSkipped;
      skipped_kind_ = NodeListKeywordName(kw);
    }
  };

  if (fields < kNodeListMinFields) {
    fail("too few fields (" + std::to_string(fields) + "; a data line has at least " +
         std::to_string(kNodeListMinFields) + ")");
    return;
  }
  const std::string_view num = f[1];
  std::uint32_t value = 0;
  bool digits = !num.empty() && num.size() <= 10;
  for (char c : num) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (!digits) {
    fail("\"" + std::string(num.substr(0, 20)) + "\" is not a " + std::string(kind) + " number");
    return;
  }
  // Zero is refused because node 0 marks a zone's, region's or net's own record; a node numbered 0
  // would collide with its net.
  if (value < 1 || value > 0xFFFF) {
    fail(std::string(kind) + " number " + std::string(num) + " out of range 1..65535");
    return;
  }
  const auto n = static_cast<std::uint16_t>(value);
  // Comes after the number checks, so a line that is left out gets its error without this warning
  // as well.
  if (kw == NodeListKeyword::kOther)
    Problem(number, NodeListProblem::kWarning,
            "unknown keyword \"" + std::string(f[0].substr(0, 20)) + "\" read as a node");

  NodeListEntry e;
  e.Keyword = kw;
  e.LineNumber = number;
  e.Offset = offset;
  e.Name = f[2];
  e.Location = f[3];
  e.Sysop = f[4];
  e.Phone = f[5];

  if (opens_zone) {
    // The context moves to this zone even when its address is a duplicate,
    // so that the nodes under it are filed (or refused) under the right zone.
    zone_ = net_ = n;
    zone_ctx_ = net_ctx_ = Context::kValid;
    e.Address = {n, 0, 0, 0};
    e.Mode = ntZone;
    if (Add(e)) {
      ++out_.Zones;
      // The copy keeps the line number and offset, so 2:0/0 and 2:2/0 both lead to the same line
      // of text. Only the first is counted in Zones.
      NodeListEntry zone_net = e;
      zone_net.Address = {n, n, 0, 0};
      zone_net.Mode = ntNet;
      zone_net.ZoneNet = true;
      Add(zone_net);
    }
    return;
  }

  if (zone_ctx_ != Context::kValid) {
    Error(number, zone_ctx_ == Context::kNone ? "entry before the first Zone line"
                                              : "entry under a Zone line that was left out");
    return;
  }
  if (opens_net) {
    // As with a zone, the context moves even if Add refuses the address, so nodes below are filed
    // under the net they are listed in.
    net_ = n;
    net_ctx_ = Context::kValid;
    e.Address = {zone_, n, 0, 0};
    e.Mode = kw == NodeListKeyword::kRegion ? ntRegion : ntNet;
    if (Add(e)) ++(kw == NodeListKeyword::kRegion ? out_.Regions : out_.Hosts);
    return;
  }
  // With a valid zone this can only be kSkipped, because a good Zone line makes both contexts
  // valid. skipped_kind_ is therefore "Region" or "Host" here.
  if (net_ctx_ != Context::kValid) {
    Error(number, "entry under a " + std::string(skipped_kind_) + " line that was left out");
    return;
  }
  // Hub, Pvt, Hold, Down, empty and unknown keywords all end up here as plain nodes; the
  // difference survives only in e.Keyword.
  e.Address = {zone_, net_, n, 0};
  e.Mode = ntNode;
  if (Add(e)) ++out_.Nodes;
}

// Closes the gaps left by replaced entries, keeping line order. `w` never passes `r`, so no entry
// is overwritten before it is read. Afterwards the indexes in seen_ and dropped_ no longer fit, so
// no Line call may follow.
void Reader::Finish() {
  if (!any_dropped_) return;
  std::size_t w = 0;
  for (std::size_t r = 0; r < out_.Entries.size(); ++r)
    if (!dropped_[r]) out_.Entries[w++] = out_.Entries[r];
  out_.Entries.resize(w);
}

}  // namespace

std::string_view NodeListKeywordName(NodeListKeyword k) {
  switch (k) {
    case NodeListKeyword::kNone:
      return "";
    case NodeListKeyword::kZone:
      return "Zone";
    case NodeListKeyword::kRegion:
      return "Region";
    case NodeListKeyword::kHost:
      return "Host";
    case NodeListKeyword::kHub:
      return "Hub";
    case NodeListKeyword::kPvt:
      return "Pvt";
    case NodeListKeyword::kHold:
      return "Hold";
    case NodeListKeyword::kDown:
      return "Down";
    case NodeListKeyword::kOther:
      return "(unknown)";
  }
  return "";
}

NodeListText ReadNodeListText(std::string_view text) {
  NodeListText out;
  // Done first, so that the header line, the CRC and the entries are all taken from the same
  // stripped text.
  text = StripEofMarker(text);
  out.HeaderLine = NodeListFirstLine(text);
  out.Crc = CheckNodeListCrc(text);
  out.DayNumber = NodeListDayNumber(out.HeaderLine);
  // A guess at the entry count to save reallocations: 8000 bytes reserve 116 entries. More entries
  // still fit.
  out.Entries.reserve(text.size() / 80 + 16);

  Reader reader(out);
  std::size_t pos = 0;
  std::uint32_t number = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    // The CR is cut from the view only; offsets count it. In "a\r\nb" the second line starts at
    // offset 3.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    reader.Line(line, number, static_cast<std::uint32_t>(pos));
    // Without a final newline this steps past the size and ends the loop; with one it lands on the
    // size, so no extra empty line is counted.
    pos = end + 1;
  }
  reader.Finish();
  out.Lines = number;

  // CRC trouble is only a warning and leaves the entries untouched. It is added after the line
  // problems, so Problems is not strictly in line order.
  if (!out.Crc.Stated) {
    out.Problems.push_back({1, NodeListProblem::kWarning, "the first line carries no CRC"});
    ++out.Warnings;
  } else if (!out.Crc.Valid()) {
    out.Problems.push_back({1, NodeListProblem::kWarning,
                            "CRC mismatch: the first line says " + std::to_string(*out.Crc.Stated) +
                                ", the text gives " + std::to_string(out.Crc.Computed)});
    ++out.Warnings;
  }
  return out;
}

}  // namespace qv
