// REZIVEZO.DAT: the one message header the BBS hands the door. The door reads
// it whole, changes only FidoFrom and FidoTo, and writes it back whole; every
// other byte goes back exactly as it was read. Failures are fatal.
#pragma once

#include "door/msg_header.h"

namespace qv {

inline constexpr const char* kMsgHeaderFile = "REZIVEZO.DAT";

// Reads the 348-byte header from REZIVEZO.DAT in the current directory.
// Fatal "Error opening REZIVEZO.DAT" / "Error reading REZIVEZO.DAT" (a file
// shorter than one header is a read error).
void ReadMsgHdr(TMsgHeader& Msg);

// Creates (or truncates) REZIVEZO.DAT in the current directory and writes the
// header. Fatal "Error creating REZIVEZO.DAT" / "Error writing REZIVEZO.DAT".
void WriteMsgHdr(const TMsgHeader& Msg);

}  // namespace qv
