// Module qvfido.
// The netmail door's destination dialogue as the main flow calls it:
// GetNodeAddress opens the nodelist, lets the caller choose an address and
// closes the nodelist again, whatever the outcome.
//
// Must never: charge the caller or touch the message header (the main flow
// does both), or report success for an address without a nodelist record.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/qvtype_basic.h"

namespace qv {

// The help file of the dialogue (H), shown by the display-file rules from
// the current directory, the node work directory.
inline constexpr std::string_view kNetMailHelpFile = "NMAIL.BBS";

// The dialogue. True when the caller confirmed an address that is in the
// nodelist database: NodeAddress and Cost then hold it and its cost. MAddr
// gets the origin address (QVFADDR) as soon as the nodelist is open. False
// when the nodelist is unavailable, the caller quit or the caller is gone.
bool GetNodeAddress(NodeAddressType& NodeAddress, NodeAddressType& MAddr, std::int16_t& Cost);

}  // namespace qv
