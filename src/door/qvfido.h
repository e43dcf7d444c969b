// The netmail door's destination dialogue as the main flow calls it:
// GetNodeAddress opens the nodelist, lets the caller choose an address and
// closes the nodelist again, whatever the outcome.
//
// Must never: charge the caller or touch the message header (the main flow
// does both), or report success for an address without a nodelist record.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "visit/qvtype_basic.h"

namespace qv {

// The help file of the dialogue, looked up by the display-file rules.
inline constexpr std::string_view kNetMailHelpFile = "NMAIL.BBS";

// What the dialogue needs from modules start-up wires in. Each hook may be
// empty; the comment says what happens then.
struct QvFidoHooks {
  // Shows a display file the way the display-file routines' DumpColor does
  // (the variant for the caller's terminal and language, paged, paging back
  // offered); true when a file was shown. Empty: no file is ever found, so
  // help answers with tfNoHelpAvailable.
  std::function<bool(std::string_view FName)> DumpColor;
};

struct QvFidoState {
  QvFidoHooks Hooks;
  void Reset() { *this = QvFidoState{}; }
};
QvFidoState& QvFido();

// The help of the dialogue: HelpName taken relative to the current directory
// (the node work directory: this door loads no conference, so the help path
// is empty); when nothing is shown, tfNoHelpAvailable.
void ShowDoorHelp(std::string_view HelpName);

// The dialogue. True when the caller confirmed an address that is in the
// nodelist database: NodeAddress and Cost then hold it and its cost. MAddr
// gets the origin address (QVFADDR) as soon as the nodelist is open. False
// when the nodelist is unavailable, the caller quit or the caller is gone.
bool GetNodeAddress(NodeAddressType& NodeAddress, NodeAddressType& MAddr, std::int16_t& Cost);

}  // namespace qv
