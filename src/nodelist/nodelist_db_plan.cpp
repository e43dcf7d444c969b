// Planning the nodelist database; see nodelist_db_plan.h.
#include "nodelist/nodelist_db_plan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "nodelist/nodelist_cost.h"
#include "nodelist/nodelist_text.h"

namespace qv {
namespace {

// A key entry while the plan is made: the key's bytes as two big-endian
// integers (zero past its end), its length and the reference. Comparing
// them in that order orders the entries as the index does (unsigned bytes,
// a prefix before the longer key, then the reference) with no look at a
// string, and the entries are only made once they are in order.
struct KeySlot {
  std::uint64_t high, low;
  std::uint32_t len;
  std::int32_t ref;

  friend bool operator<(const KeySlot& a, const KeySlot& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (a.len != b.len) return a.len < b.len;
    return a.ref < b.ref;
  }
};
constexpr std::size_t kMaxSlotKeyLen = 16;
static_assert(*std::max_element(std::begin(kNodeListKeyLen), std::end(kNodeListKeyLen)) <=
              int{kMaxSlotKeyLen});

std::uint64_t BigEndianWord(std::string_view bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i)
    v = v << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0);
  return v;
}

KeySlot SlotOf(std::string_view key, std::int32_t ref) {
  // Keys are built to their key's length; a longer one would be refused
  // when it is written, so here it only has to stay in bounds.
  key = key.substr(0, kMaxSlotKeyLen);
  return {BigEndianWord(key), BigEndianWord(key.size() > 8 ? key.substr(8) : std::string_view()),
          static_cast<std::uint32_t>(key.size()), ref};
}

void PutInOrder(std::vector<KeySlot>& slots, std::vector<NodeListKeyEntry>& out) {
  if (!std::is_sorted(slots.begin(), slots.end())) std::sort(slots.begin(), slots.end());
  out.reserve(slots.size());
  for (const KeySlot& s : slots) {
    char bytes[kMaxSlotKeyLen];
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<char>(s.high >> (56 - 8 * i));
      bytes[8 + i] = static_cast<char>(s.low >> (56 - 8 * i));
    }
    out.push_back({std::string(bytes, s.len), s.ref});
  }
}

}  // namespace

// Lays out the nodelist database in memory: the records in file order and the sorted key lists
// that refer to them. A header record comes first, then one pass over the entries adds a record
// and an address key for each, plus a second key chosen by its mode. The lists are sorted only
// after that pass.
std::string SysopKeyOf(std::string_view sysop_field) {
  std::string name(sysop_field);
  std::replace(name.begin(), name.end(), '_', ' ');
  return BuildSysopKey(name);
}

NodeListDbPlan PlanNodeListDb(const NodeListText& text, const CostTable& cost,
                              std::string_view text_file_name, std::uint16_t crc) {
  NodeListDbPlan plan;
  plan.Records.reserve(text.Entries.size() + 1);

  NodeListType header;
  header.Header.NodeListFile = text_file_name;
  header.Header.NodeListCrc = crc;
  plan.Records.push_back(header);

  std::array<std::vector<KeySlot>, kNodeListNumKeys> slots;
  auto& key1 = slots[nodelist::ZoneNetNodeKey - 1];
  auto& key2 = slots[nodelist::SysopKey - 1];
  auto& key3 = slots[nodelist::ZoneKey - 1];
  auto& key4 = slots[nodelist::ZoneNetKey - 1];
  key1.reserve(text.Entries.size());
  key2.reserve(text.Entries.size());

  for (const NodeListEntry& e : text.Entries) {
    NodeListType r;
    r.Entry.Zone = e.Address.Zone;
    r.Entry.Net = e.Address.Net;
    r.Entry.Node = e.Address.Node;
    r.Entry.Point = 0;
    r.Entry.NodeOffset = static_cast<std::int32_t>(e.Offset);
    r.Entry.Cost = cost.CostOf(e.Address.Zone, e.Address.Net, e.Address.Node, e.Phone);
    r.Entry.NodeMode = e.Mode;
    plan.Records.push_back(r);
    const auto ref = static_cast<std::int32_t>(plan.Records.size());

    key1.push_back(SlotOf(BuildZoneNetNodeKey(e.Address.Zone, e.Address.Net, e.Address.Node, 0), ref));
    switch (e.Mode) {
      case ntZone:
        key3.push_back(SlotOf(BuildZoneKey(e.Address.Zone), ref));
        break;
      case ntNet:
      case ntRegion:
        key4.push_back(SlotOf(BuildZoneNetKey(e.Address.Zone, e.Address.Net), ref));
        break;
      case ntNode:
        key2.push_back(SlotOf(SysopKeyOf(e.Sysop), ref));
        break;
    }
  }

  for (std::size_t k = 0; k < slots.size(); ++k) PutInOrder(slots[k], plan.Keys[k]);
  return plan;
}

}  // namespace qv
