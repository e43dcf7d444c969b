/*
 * Keeps the ALLUSERS database open for the program, builds its index keys and turns a typed name
 * or user number into a record. The lookups share the object and open flag in Data().UserDb, so
 * OpenUserDatabase has to succeed first; without it they return false or empty text. A name is
 * first resolved to a record reference by UserInDataBase, then GetUserInfo reads that record.
 * Results of the index calls travel through the global IsamOK and IsamError, which the next engine
 * call may overwrite.
 */
#include "data/user_database.h"

#include <cstring>
#include <new>

#include "data/isam/isam_engine.h"
#include "data/isam/key_encodings.h"
#include "platform/numbers.h"
#include "platform/strings.h"
#include "support/errprocs.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {
namespace {

// The name part of a key of index 1: the switched, upper-cased name without
// the padding and the user number.
std::string NamePart(std::string_view key) { return platform::Trim(key.substr(0, kUserNamePadLen)); }

// Both tests are needed: after Done the object can still exist while its files are closed.
TUserDatabase* OpenDb() {
  UserDbState& st = Data().UserDb;
  return st.UserDBOpen && st.UserDb ? st.UserDb.get() : nullptr;
}

}  // namespace

void UserDbState::Reset() {
  UserConfPtr.reset();
  UserDb.reset();
  UserDBOpen = false;
}

bool TUserDatabase::Init() {
  const TZaveVadiRec& cfg = Visit().MqConfig;
  const std::string name = cfg.UserDataBasePath.str() + "ALLUSERS";
  if (!TFileBlock::Init(name, cfg.DatabaseMode == dbSaveMode, cfg.Network != NoNet, UserIdKey, kUserRecLen)) {
    return false;
  }
  if (!IsOpen()) return false;
  // A failure on ALLUSERS is returned to the caller, but one on USERCONF.DAT ends the program, so
  // the flag below is set only with both files open.
  if (!UserConfDb.Init(cfg.UserDataBasePath.view(), cfg.MaxConfAreas)) {
    const std::uint16_t code = IsamError;  // closing would clear it
    TFileBlock::Done();
    LogFatalError("Error opening USERCONF.DAT", code);
  }
  Data().UserDb.UserDBOpen = true;
  return true;
}

void TUserDatabase::Done() {
  UserConfDb.Done();
  TFileBlock::Done();
  Data().UserDb.UserDBOpen = false;
}

void TUserDatabase::GetCreateInfo(std::int32_t& rec_len, int& num_keys, IsamIndDescr& keys) {
  rec_len = kUserRecLen;
  num_keys = kUserKeys;
  keys = IsamIndDescr{};
  // Key numbers start at 1 and the array at 0. Each length must fit what BuildKey makes: the 35 of
  // UserSecKey are 10 for the padded level and 25 for the name.
  keys.Key[UserNameKey - 1] = {30, false};
  keys.Key[UserSecKey - 1] = {35, true};
  keys.Key[UserExpDateKey - 1] = {3, true};
  keys.Key[UserAliasKey - 1] = {25, false};
  keys.Key[UserIdKey - 1] = {5, false};
  keys.Key[UserRealKey - 1] = {25, true};
}

// Must give the same bytes for the same record every time, or stored index entries no longer
// match. A record that is too short or an unknown key number gives an empty key.
std::string TUserDatabase::BuildKey(RecordBytes rec, int key_nr) {
  if (rec.size() < sizeof(TUserRec)) return {};
  TUserRec u;
  std::memcpy(&u, rec.data(), sizeof u);
  std::string key;
  switch (key_nr) {
    case UserNameKey:
      key = BuildUserNameKey(u.UserName.view(), u.UserID);
      break;
    case UserSecKey:
      // Padding keeps the name at a fixed position, so entries group by level first and by
      // switched name within it.
      key = platform::Pad(u.SecLevel.view(), 10) + platform::StUpcase(SwitchLast(u.UserName.view()));
      break;
    case UserExpDateKey:
      key = Word2Key(u.ExpireDate);
      break;
    case UserAliasKey:
      key = platform::StUpcase(u.Alias.view());
      break;
    case UserIdKey:
      key = BuildUserIDKey(u.UserID);
      break;
    case UserRealKey:
      key = platform::StUpcase(u.UserName.view());
      break;
    default:
      break;
  }
  if (key.size() > MaxKeyLen) key.resize(MaxKeyLen);
  return key;
}

void TUserDatabase::FatalDBError(std::string_view s) {
  LogFatalError("USERS DATABASE : " + std::string(s), IsamError);
}

void TUserDatabase::LogDBError(std::string_view s) {
  NoteError("USERS DATABASE : " + std::string(s) + " :" + std::to_string(IsamError));
}

void TUserDatabase::UpdateRecordID(std::int32_t identifier, const TUserRec& rec) {
  UpdateRecordKey(BuildUserIDKey(identifier), AsRecord(rec));
}

bool OpenUserDatabase() {
  UserDbState& st = Data().UserDb;
  // The object is stored before Init runs and dropped again if Init fails, so a failed open leaves
  // no half-open database behind.
  st.UserDb.reset(new (std::nothrow) TUserDatabase);
  if (st.UserDb && st.UserDb->Init()) return true;
  st.UserDb.reset();
  return false;
}

void CloseUserDatabase() {
  UserDbState& st = Data().UserDb;
  if (st.UserDb) st.UserDb->Done();
  st.UserDb.reset();
  st.UserDBOpen = false;
}

bool InitUserWrapper() {
  UserDbState& st = Data().UserDb;
  st.UserConfPtr.reset();
  st.UserConfPtr = NewUserWrapper(Visit().User, Visit().MqConfig.MaxConfAreas);
  return st.UserConfPtr != nullptr;
}

void DoneUserWrapper() { Data().UserDb.UserConfPtr.reset(); }

// With the database closed, rec keeps what the caller had in it; the callers here pass a fresh
// record.
void GetUserInfo(std::int32_t ref, TUserRec& rec) {
  if (TUserDatabase* db = OpenDb()) db->GetRec(ref, AsBuffer(rec));
}

bool MultipleNames(std::string_view name, std::int32_t& count) {
  count = 0;
  TUserDatabase* db = OpenDb();
  if (!db) return false;
  // User number 0 makes a starting point for the search, which then walks on through the keys
  // sharing the name. Users 7 and 12 with one name give count 2 and true; a single user gives 1
  // and false.
  std::string key = BuildUserNameKey(name, 0);
  const std::string wanted = NamePart(key);
  std::int32_t ref = 0;
  db->SearchKey(UserNameKey, ref, key);
  while (IsamOK && NamePart(key) == wanted) {
    ++count;
    db->NextKey(UserNameKey, ref, key);
  }
  return count > 1;
}

// A name held by several users is refused, not resolved to the first. Only when no name matches is
// the text tried as a user number, so a user named "42" wins over user number 42. ref may have
// changed even when the result is false.
bool UserInDataBase(std::string_view name, std::int32_t& ref) {
  TUserDatabase* db = OpenDb();
  if (!db) return false;
  const std::string search = BuildUserNameKey(name, 0);
  std::string found = search;
  db->SearchKey(UserNameKey, ref, found);
  if (IsamOK && NamePart(found) == NamePart(search)) {
    std::int32_t count = 0;
    return !MultipleNames(name, count);
  }
  std::int32_t number = 0;
  if (platform::Str2Long(name, number)) return db->FindKey(UserIdKey, ref, BuildUserIDKey(number));
  return false;
}

std::string GetUserRefName(std::int32_t ref) {
  if (!OpenDb()) return {};
  TUserRec rec;
  GetUserInfo(ref, rec);
  // The alias would stand here for a conference that shows aliases; no
  // conference record is loaded in this program, so it is always the name.
  return rec.UserName.str();
}

std::string GetUserRealName(std::string_view name) {
  std::int32_t ref = 0;
  if (!UserInDataBase(name, ref)) return {};
  TUserRec rec;
  GetUserInfo(ref, rec);
  return rec.UserName.str();
}

// Empty text means either that no single user was found or that the user has no alias.
std::string GetUserAliasName(std::string_view name) {
  std::int32_t ref = 0;
  if (!UserInDataBase(name, ref)) return {};
  TUserRec rec;
  GetUserInfo(ref, rec);
  return rec.Alias.str();
}

bool SysopName(std::string& name, std::int32_t& ref) {
  const std::string sysop = Visit().MqConfig.SysopName.str().substr(0, 25);
  if (!UserInDataBase(sysop, ref)) return false;
  // An empty name would become "SYSOP" under a conference that uses aliases;
  // no conference record is loaded here, so the name is taken as it is.
  name = GetUserRefName(ref);
  return true;
}

bool UpdateUserRecord(const TUserRec& rec) {
  TUserDatabase* db = OpenDb();
  if (!db) return false;
  // The record is located by its own UserID, so that field must still hold the stored number when
  // this is called.
  db->UpdateRecordID(rec.UserID, rec);
  return IsamOK;
}

}  // namespace qv
