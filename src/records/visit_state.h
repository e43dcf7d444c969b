// The caller's visit: the program-wide state that start-up fills from the
// files the BBS left behind and that shutdown hands back. All of it is zero
// at program start (and after ResetVisitState, which tests use to start over).
//
// This header only holds the state; it never reads or writes a file.
#pragma once

#include <cstdint>
#include <string>

#include "records/qvtype.h"

namespace qv {

struct VisitState {
  TUserRec User{};          // the caller's user record (USERREC.BIN)
  TZaveVadiRec MqConfig{};  // the configuration; NodeId is this run's node number
  TNodeInfo NInfo{};        // this node's record of NODEINFO.DAT
  TMasterInfo MInfo{};      // the system record of NODEINFO.DAT
  TLangDesc LangInfo{};     // the language in force; empty Language = default prompts
  // The caller's security profile (UserSec) belongs to the security-profile
  // module and lives in its state struct.
  std::string HomePath;          // BBS home directory, DOS form, ending in a backslash
  std::string NodeDir;           // HomePath\QVWORK\NODE<n>\ (DOS form)
  std::int32_t GlobalFlags = 0;  // gf... bits (data/flags.h)
  TLogOff LogOff = loNormal;     // why the visit ends

  // Taken over from SYSINFO.DAT (visit/handoff.h) and handed back there.
  std::int32_t ConnectRate = 0;    // the caller's connect speed, bit/s; 0 local
  std::uint16_t BankedTime = 0;    // banked minutes
  bool SevenBits = false;          // 7 data bits, even parity
  std::string Language;            // language name, at most 8 characters
  DateTimeRec TempLastNewFiles{};  // the caller's last-new-files mark
  DateTimeRec OrigTimeOff{};       // NInfo.TimeOff when SYSINFO.DAT was read

  // Start-up's findings (visit/doorstub.h).
  bool UseZavevadiNode = false;   // the node number is the configured one
  bool ColorScreen = false;       // the local screen shows colour
  bool CommandLineLogin = false;  // never set by this program
  // QVPAGELENGTH=terminal: a remote caller's pages are as high as the window
  // its telnet client reported (output/paging.h).
  bool TerminalPageLength = false;
};

// The one visit of this run.
VisitState& Visit();

// Back to the all-zero state of program start.
void ResetVisitState();

}  // namespace qv
