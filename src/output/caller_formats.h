// Dates, times, protocol names and node status lines as the caller sees
// them: dates and times by the configuration's pictures, names from the
// caller's language prompts.
//
// Must never: write output; these only build texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dates.h"
#include "records/qvtype_basic.h"

namespace qv {

// The text of a language prompt; empty while no prompt file is bound.
std::string PromptText(std::uint16_t PromptID);

// By MqConfig.DateFormat / TimeFormat, blanks trimmed at both ends.
std::string DisplayDate(platform::Date DateRec);
std::string DisplayTime(platform::Time TimeRec);
// DisplayDate, one blank, DisplayTime.
std::string DisplayDateTime(const DateTimeRec& DTR);

// The name of a transfer protocol: a language prompt, or the configured
// name of an external protocol.
std::string ProtocolName(TProtocol P);

// The status line of a node from language prompts: waiting for calls, not
// available, down for maintenance, or the caller's name and place. Empty
// for any other status, for a node number the node information file does
// not hold, and while that file is not open.
std::string DisplayNodeStatus(unsigned NodeId);

}  // namespace qv
