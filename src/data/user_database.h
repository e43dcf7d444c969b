// Module qvuserdb.
// The BBS's user database: the file block ALLUSERS (TUserRec records, six
// keys) with its companion USERCONF.DAT, and the user lookups built on it.
//
// The keys are shared with every other program of the BBS that writes
// ALLUSERS; a key built here must be byte-identical to theirs. Lookups never
// lock the file block; a record is only rewritten through UpdateUserRecord,
// which changes just the index entries whose keys changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/databases.h"
#include "data/userconf.h"
#include "records/qvtype_user.h"

namespace qv {

// Key numbers of ALLUSERS. Stored in the file block; never change.
inline constexpr int UserNameKey = 1;     // 30, unique: BuildUserNameKey(UserName, UserID)
inline constexpr int UserSecKey = 2;      // 35, duplicates: SecLevel padded to 10 + switched name
inline constexpr int UserExpDateKey = 3;  // 3, duplicates: Word2Key(ExpireDate)
inline constexpr int UserAliasKey = 4;    // 25, unique: upper-cased Alias; none when empty
inline constexpr int UserIdKey = 5;       // 5, unique: BuildUserIDKey(UserID)
inline constexpr int UserRealKey = 6;     // 25, duplicates: upper-cased UserName
inline constexpr int kUserKeys = 6;
inline constexpr std::uint16_t kUserRecLen = sizeof(TUserRec);  // 733

class TUserDatabase : public TFileBlock {
 public:
  // Opens ALLUSERS in MqConfig.UserDataBasePath (created when missing), then
  // USERCONF.DAT. False when the file block cannot be created or opened; a
  // USERCONF.DAT that cannot be opened or does not match MaxConfAreas is fatal
  // ("Error opening USERCONF.DAT").
  bool Init();
  void Done() override;
  void GetCreateInfo(std::int32_t& rec_len, int& num_keys, IsamIndDescr& keys) override;
  // The key of a TUserRec (`rec` holds at least 733 bytes); "" for a key
  // number outside 1..6 or an empty alias.
  std::string BuildKey(RecordBytes rec, int key_nr) override;
  [[noreturn]] void FatalDBError(std::string_view s) override;
  void LogDBError(std::string_view s) override;
  void UpdateRecordID(std::int32_t identifier, const TUserRec& rec);

  TUserConfDatabase UserConfDb;
};

// The user database of the program and the caller's user wrapper.
struct UserDbState {
  std::unique_ptr<TUserDatabase> UserDb;
  bool UserDBOpen = false;
  std::unique_ptr<TUserWrapper> UserConfPtr;
  void Reset();
};

// Opens UserDb (Init); false, with UserDb null, when that fails.
bool OpenUserDatabase();
// Done, then forgets UserDb.
void CloseUserDatabase();
// Releases any user wrapper and creates one for the caller (User); false
// without memory.
bool InitUserWrapper();
void DoneUserWrapper();

// Lookups. While the database is not open they find nothing.
void GetUserInfo(std::int32_t ref, TUserRec& rec);
// A single user of that name, or (when the name is not found) the user whose
// number the text gives. An ambiguous name is false.
bool UserInDataBase(std::string_view name, std::int32_t& ref);
// How many users share `name`; true when more than one.
bool MultipleNames(std::string_view name, std::int32_t& count);
bool SysopName(std::string& name, std::int32_t& ref);
std::string GetUserRefName(std::int32_t ref);
std::string GetUserRealName(std::string_view name);
std::string GetUserAliasName(std::string_view name);
// Writes `rec` back over the record with its UserID; false (nothing written)
// when no record has it.
bool UpdateUserRecord(const TUserRec& rec);

}  // namespace qv
