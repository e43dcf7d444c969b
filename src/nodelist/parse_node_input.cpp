// The address grammar; see parse_node_input.h.
//
// One pass over the input, keeping the start `l` of the number being read and
// which parts have been taken. Each separator closes the number before it:
// ':' the zone, '/' the net, '.' the node; what follows the last separator
// (or the whole input without one) is the node, or the point after a '.'.
#include "nodelist/parse_node_input.h"

#include <optional>

namespace qv {
std::optional<std::uint16_t> ToWord(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    if (v > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(v);
}

bool ParseNodeInput(std::string_view S, NodeAddressType& NewNodeAddress, bool Verify,
                    const VerifyAddressFn& VerifyAddress) {
  NodeAddressType work = NewNodeAddress;
  std::size_t l = 0;  // start of the current number (0-based)
  bool got_zone = false, got_net = false, got_node = false;

  for (std::size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c >= '0' && c <= '9') continue;
    if (c == ':') {
      if (i == 0 || got_zone || got_net) return false;
      const auto zone = ToWord(S.substr(0, i));
      if (!zone) return false;
      work.Zone = *zone;
      got_zone = true;
    } else if (c == '/') {
      if (got_net || i == l) return false;
      const auto net = ToWord(S.substr(l, i - l));
      if (!net) return false;
      work.Net = *net;
      got_zone = got_net = true;
    } else if (c == '.') {
      // A second point ("1:2/3.4.5") is not a form of the grammar.
      if (!got_net || got_node) return false;
      const auto node = ToWord(S.substr(l, i - l));
      if (!node) return false;
      work.Node = *node;
      got_node = true;
    } else {
      return false;
    }
    l = i + 1;
  }

  if (got_zone && !got_net) return false;  // "2:" or "2:5": a zone without a net

  if (l < S.size()) {
    const auto last = ToWord(S.substr(l));
    if (!last) return false;
    (got_node ? work.Point : work.Node) = *last;
  }

  if (Verify && !(VerifyAddress && VerifyAddress(work.Zone, work.Net, work.Node))) return false;
  NewNodeAddress = work;
  return true;
}

}  // namespace qv
