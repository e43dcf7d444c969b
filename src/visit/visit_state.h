// The caller's visit: the program-wide state that start-up fills from the
// files the BBS left behind and that shutdown hands back. All of it is zero
// at program start (and after ResetVisitState, which tests use to start over).
//
// This header only holds the state; it never reads or writes a file.
#pragma once

#include <cstdint>
#include <string>

#include "visit/qvtype.h"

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
};

// The one visit of this run.
VisitState& Visit();

// Back to the all-zero state of program start.
void ResetVisitState();

}  // namespace qv
