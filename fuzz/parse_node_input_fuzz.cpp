// The destination dialogue's address parser on arbitrary input. The first
// eight bytes are the address before parsing, the rest is what was typed.
// The checks:
//   - a refused input leaves the address as it was;
//   - an accepted address, written as the BBS writes it, parses back to the
//     same address whatever address it starts from (with the point written
//     out as ".0" when the short form leaves it unsaid);
//   - verification refuses exactly what the parse alone accepts and the
//     nodelist does not know, and asks only about the parsed address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "nodelist/parse_node_input.h"
#include "records/fido_address.h"

namespace {

using qv::NodeAddressType;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Known(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  return ((zone * 31u + net * 7u + node) & 3u) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  NodeAddressType before;
  std::memcpy(&before, data, sizeof before);
  const std::string_view typed(reinterpret_cast<const char*>(data + 8), size - 8);

  NodeAddressType a = before;
  const bool ok = qv::ParseNodeInput(typed, a, false);
  if (!ok) Check(a == before);

  // With verification.
  NodeAddressType v = before;
  int asked = 0;
  const bool vok = qv::ParseNodeInput(typed, v, true, [&](std::uint16_t z, std::uint16_t n, std::uint16_t f) {
    ++asked;
    Check(ok && z == a.Zone && n == a.Net && f == a.Node);
    return Known(z, n, f);
  });
  Check(vok == (ok && Known(a.Zone, a.Net, a.Node)));
  Check(asked <= 1);
  Check(vok ? v == a : v == before);
  NodeAddressType none = before;
  Check(!qv::ParseNodeInput(typed, none, true) && none == before);

  if (!ok) return 0;
  const std::string written = qv::FidoAddressStr(a);
  const auto flip = [](std::uint16_t v) { return static_cast<std::uint16_t>(v ^ 1u); };
  for (const NodeAddressType start : {NodeAddressType{}, NodeAddressType{65535, 65535, 65535, 0},
                                      NodeAddressType{flip(a.Zone), flip(a.Net), flip(a.Node), 0}}) {
    NodeAddressType b = start;
    Check(qv::ParseNodeInput(written, b, false));
    Check(b == a);
  }
  NodeAddressType c{1, 2, 3, flip(a.Point)};
  Check(qv::ParseNodeInput(written + (a.Point == 0 ? ".0" : ""), c, false));
  Check(c == a);
  return 0;
}
