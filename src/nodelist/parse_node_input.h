// The address grammar of the destination dialogue and of the origin address
// (QVFADDR): node; net/node; zone:net/node; the last two with .point; and any
// of these ending at a separator, which keeps the part after it.
//
// Pure: no I/O, no output. The only outside question is the optional
// verification, asked through a callback. A refused input never changes the
// address.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "records/qvtype_basic.h"

namespace qv {

// A decimal number of one or more digits that fits a word. Anything else
// (empty, a blank inside, a sign, more than 65535) is no number: a larger
// number is refused rather than cut to its low 16 bits, so that 65537 never
// selects node 1.
std::optional<std::uint16_t> ToWord(std::string_view digits);

// Answers whether zone:net/node has a record in the nodelist database.
using VerifyAddressFn = std::function<bool(std::uint16_t zone, std::uint16_t net, std::uint16_t node)>;

// Parses `S` into `NewNodeAddress`. Parts the input does not give come from
// the current value; the point, in particular, stays unless a point is given.
// Only digits and the separators ':', '/' and '.' are allowed; every number
// is 0..65535. With `Verify`, the result must also pass `VerifyAddress`
// (zone, net and node; the point is never looked up); a missing callback
// verifies nothing and so refuses.
// Returns true and stores the address when the input is accepted.
bool ParseNodeInput(std::string_view S, NodeAddressType& NewNodeAddress, bool Verify,
                    const VerifyAddressFn& VerifyAddress = {});

}  // namespace qv
