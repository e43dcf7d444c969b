// Planning the nodelist database; see nodelist_db_plan.h.
#include "nodelist/nodelist_db_plan.h"

#include <algorithm>
#include <cstdint>

#include "data/isam/isam_keys.h"

#include "nodelist/nodelist_cost.h"
#include "nodelist/nodelist_text.h"

namespace qv {
namespace {

// The key strings are compared as unsigned bytes, as std::string does.
bool InIndexOrder(const NodeListKeyEntry& a, const NodeListKeyEntry& b) {
  const int c = a.Key.compare(b.Key);
  return c != 0 ? c < 0 : a.Ref < b.Ref;
}

// The nodelist's keys are at most 16 bytes (nodelist_record.h): their first
// 16 bytes as two big-endian integers (zero past the end), then the length,
// then the reference order them exactly as InIndexOrder does, with no look
// at the strings. The entries are then put in place along the permutation's
// cycles, without a second vector.
void SortInIndexOrder(std::vector<NodeListKeyEntry>& entries) {
  if (std::is_sorted(entries.begin(), entries.end(), InIndexOrder)) return;
  struct Slot {
    std::uint64_t high, low;
    std::uint32_t len;
    std::int32_t ref;
    std::uint32_t index;
  };
  std::vector<Slot> order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& k = entries[i].Key;
    if (k.size() > 16) {  // not a nodelist key: the strings decide
      std::stable_sort(entries.begin(), entries.end(), InIndexOrder);
      return;
    }
    const std::string_view rest = k.size() > 8 ? std::string_view(k).substr(8) : std::string_view();
    order[i] = {IsamKeyPrefix(k), IsamKeyPrefix(rest), static_cast<std::uint32_t>(k.size()), entries[i].Ref,
                static_cast<std::uint32_t>(i)};
  }
  std::sort(order.begin(), order.end(), [](const Slot& a, const Slot& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (a.len != b.len) return a.len < b.len;
    return a.ref < b.ref;
  });
  // Entry order[i].index goes to place i: each cycle of the permutation is
  // followed once, with one entry held aside.
  constexpr std::uint32_t kPlaced = 0xFFFFFFFF;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i].index == kPlaced || order[i].index == i) continue;
    NodeListKeyEntry held = std::move(entries[i]);
    std::size_t to = i;
    for (;;) {
      const std::size_t from = order[to].index;
      order[to].index = kPlaced;
      if (from == i) {
        entries[to] = std::move(held);
        break;
      }
      entries[to] = std::move(entries[from]);
      to = from;
    }
  }
}

}  // namespace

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

  auto& key1 = plan.Keys[nodelist::ZoneNetNodeKey - 1];
  auto& key2 = plan.Keys[nodelist::SysopKey - 1];
  auto& key3 = plan.Keys[nodelist::ZoneKey - 1];
  auto& key4 = plan.Keys[nodelist::ZoneNetKey - 1];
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

    key1.push_back({BuildZoneNetNodeKey(e.Address.Zone, e.Address.Net, e.Address.Node, 0), ref});
    switch (e.Mode) {
      case ntZone:
        key3.push_back({BuildZoneKey(e.Address.Zone), ref});
        break;
      case ntNet:
      case ntRegion:
        key4.push_back({BuildZoneNetKey(e.Address.Zone, e.Address.Net), ref});
        break;
      case ntNode:
        key2.push_back({SysopKeyOf(e.Sysop), ref});
        break;
    }
  }

  for (auto& entries : plan.Keys) SortInIndexOrder(entries);
  return plan;
}

}  // namespace qv
