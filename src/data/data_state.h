// The data subsystem's program-wide state, one part per module: the shared
// files' open mode, the retry rule's counter, NODEINFO.DAT, the password
// scrambler's table, the user database and the security profiles. Reached
// only through Data(); all of it is zero at program start and after Reset.
//
// Must never: hold a hook another layer binds.
#pragma once

#include "data/lock_retry.h"
#include "data/nodeinfo.h"
#include "data/password_scrambler.h"
#include "data/security_profiles.h"
#include "data/shared_file.h"
#include "data/user_database.h"

namespace qv {

struct DataState {
  QvFileState File;        // shared_file.h
  QvDelayState Delay;      // lock_retry.h
  NodeInfoState NodeInfo;  // nodeinfo.h
  PasswordState Password;  // password_scrambler.h
  UserDbState UserDb;      // user_database.h
  SecDbState SecDb;        // security_profiles.h

  // The user database closes before the files beneath it.
  void Reset() {
    UserDb.Reset();
    SecDb.Reset();
    NodeInfo.Reset();
    File.Reset();
    Delay.Reset();
    Password.Reset();
  }
};

DataState& Data();

}  // namespace qv
