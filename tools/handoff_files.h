// The hand-off files as the BBS writes them into a node's work directory
// before it starts the door: SYSINFO.DAT (the visit), USERREC.BIN (the
// caller's user record) and REZIVEZO.DAT (the header of the netmail message
// the caller is writing). Used by the demo installation and the launcher.
#pragma once

#include <cstdint>
#include <string>

#include "door/msg_header.h"
#include "records/qvtype.h"

namespace qv::tool {

struct SysInfoFields {
  bool Local = true;  // line 2: LOCAL, or the speed
  std::int32_t Speed_bps = 0;
  std::string CallerName;         // line 5
  std::int32_t MinutesLeft = 45;  // line 6
  std::string TypeAhead;          // line 16
  std::string Language;           // line 18; empty: the default prompts
};

// SYSINFO.DAT's 19 lines, CR LF each: 8 data bits, ANSI, no banked time,
// the last-new-files mark now.
std::string SysInfoText(const SysInfoFields& f);

// A private FidoNet message being written, its addresses not yet filled in.
TMsgHeader NewMessageHeader(const std::string& from, std::int32_t from_id, const std::string& to,
                            const std::string& subject);

// Writes bytes to a DOS path (through QVDRIVES); "" or what went wrong.
std::string WriteDosFile(const std::string& dos_path, const void* data, std::size_t size);

template <class R>
std::string WriteDosRecord(const std::string& dos_path, const R& rec) {
  return WriteDosFile(dos_path, &rec, sizeof rec);
}

}  // namespace qv::tool
