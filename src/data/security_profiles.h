// Module qvsecdb.
// Security profiles: the named profiles of SECLEVEL.DAT in the home
// directory, and the caller's effective profile, the union of the primary
// profile and the unexpired secondaries, which is built once per visit into
// PROFILE.DAT in the node work directory and kept in memory (UserSec).
//
// Invariants:
//  1. SECLEVEL.DAT records are TotalRecSize bytes: a TSecRec, then
//     ConfBitSize bytes of conference bits, then FileBitSize bytes of
//     file-area bits; a partial record at the end is never read.
//  2. SecFile is SECLEVEL.DAT (PrimaryFile true) except while PROFILE.DAT is
//     being read through SwitchFiles(false).
//  3. A profile file is either complete (one whole record) or absent: one
//     that could not be written completely is removed again.
//
// Must never: write SECLEVEL.DAT (the BBS's tools own it), or report a
// failure to read it as "not found": read and open failures end the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/pstring.h"
#include "records/qvtype_basic.h"
#include "records/qvtype_user.h"

namespace qv {

// Stored in SECLEVEL.DAT; never change the values.
enum TProfileType : std::uint8_t { ptFullProfile, ptSecondary };
enum TSysopAccess : std::uint8_t { saNo, saYes, saMaster, saNetStatus };
enum TRatioAction : std::uint8_t { raNothing, raWarn, raNoDownloads };
enum TUploadType : std::uint8_t { utNoDupes, utWarnOfDupe, utIgnore };

enum TSecCreateMode : std::uint8_t { scmNone, scmPrimary, scmUseExisting, scmTemporary };

inline constexpr std::size_t kSecRecSize = 279;

#pragma pack(push, 1)

// TSecRec: the fixed part of a security profile, 279 bytes.
//   off size field
//     0   11 ProfileName     string, max 10, upper case
//    11    1 ProfileType     TProfileType
//    12   11 ExpiredName     string, max 10
//    23    9 DisplayName     string, max 8
//    32   32 NodeAccess      256 bits
//    64  126 DoorAccess      1008 bits
//   190    8 MenuItemAccess  64 bits
//   198    1 SysopStatus     TSysopAccess
//   199    1 RatioAction     TRatioAction
//   200    1 UploadComp
//   201    1 MaxRatio
//   202    1 Menus           character
//   203    2 ChatFlags
//   205    4 sFlags
//   209    2 ExpireDate      day number, 0 = never
//   211    2 DailyTimeLimit  minutes a day
//   213    2 MaxLogon        minutes a call
//   215    2 VerifyBDate
//   217    2 VerifyPhone
//   219    2 MaxDL
//   221    2 MaxDK
//   223    2 MaxKRatio
//   225    2 MaxConfAreas
//   227    2 MaxFileAreas
//   229    2 FaxFlags
//   231   11 DoorProfile     string, max 10
//   242    1 UploadAccess    TUploadType
//   243   36 Reserved
struct TSecRec {
  PString<10> ProfileName;
  TProfileType ProfileType{};
  PString<10> ExpiredName;
  PString<8> DisplayName;
  std::uint8_t NodeAccess[32]{};
  std::uint8_t DoorAccess[126]{};
  std::uint8_t MenuItemAccess[8]{};
  TSysopAccess SysopStatus{};
  TRatioAction RatioAction{};
  std::uint8_t UploadComp{};
  std::uint8_t MaxRatio{};
  char Menus{};
  std::uint16_t ChatFlags{};
  std::int32_t sFlags{};
  std::uint16_t ExpireDate{};
  std::uint16_t DailyTimeLimit{};
  std::uint16_t MaxLogon{};
  std::uint16_t VerifyBDate{};
  std::uint16_t VerifyPhone{};
  std::uint16_t MaxDL{};
  std::uint16_t MaxDK{};
  std::uint16_t MaxKRatio{};
  std::uint16_t MaxConfAreas{};
  std::uint16_t MaxFileAreas{};
  std::uint16_t FaxFlags{};
  PString<10> DoorProfile;
  TUploadType UploadAccess{};
  std::uint8_t Reserved[36]{};
};

#pragma pack(pop)

static_assert(sizeof(TSecRec) == kSecRecSize);
static_assert(offsetof(TSecRec, ProfileName) == 0);
static_assert(offsetof(TSecRec, ProfileType) == 11);
static_assert(offsetof(TSecRec, ExpiredName) == 12);
static_assert(offsetof(TSecRec, DisplayName) == 23);
static_assert(offsetof(TSecRec, NodeAccess) == 32);
static_assert(offsetof(TSecRec, DoorAccess) == 64);
static_assert(offsetof(TSecRec, MenuItemAccess) == 190);
static_assert(offsetof(TSecRec, SysopStatus) == 198);
static_assert(offsetof(TSecRec, RatioAction) == 199);
static_assert(offsetof(TSecRec, UploadComp) == 200);
static_assert(offsetof(TSecRec, MaxRatio) == 201);
static_assert(offsetof(TSecRec, Menus) == 202);
static_assert(offsetof(TSecRec, ChatFlags) == 203);
static_assert(offsetof(TSecRec, sFlags) == 205);
static_assert(offsetof(TSecRec, ExpireDate) == 209);
static_assert(offsetof(TSecRec, DailyTimeLimit) == 211);
static_assert(offsetof(TSecRec, MaxLogon) == 213);
static_assert(offsetof(TSecRec, VerifyBDate) == 215);
static_assert(offsetof(TSecRec, VerifyPhone) == 217);
static_assert(offsetof(TSecRec, MaxDL) == 219);
static_assert(offsetof(TSecRec, MaxDK) == 221);
static_assert(offsetof(TSecRec, MaxKRatio) == 223);
static_assert(offsetof(TSecRec, MaxConfAreas) == 225);
static_assert(offsetof(TSecRec, MaxFileAreas) == 227);
static_assert(offsetof(TSecRec, FaxFlags) == 229);
static_assert(offsetof(TSecRec, DoorProfile) == 231);
static_assert(offsetof(TSecRec, UploadAccess) == 242);
static_assert(offsetof(TSecRec, Reserved) == 243);

// Bytes of access bits for `areas` conferences or file areas: three bits
// each, rounded up to whole bytes.
std::uint32_t AccessBitBytes(std::uint16_t areas);
// The size of one SECLEVEL.DAT record for the configured area counts.
std::uint32_t SecRecSize(std::uint16_t conf_areas, std::uint16_t file_areas);
// SecRecSize for the configuration in force (MqConfig).
std::uint32_t SecRecSize();

// The caller's security profile: the TSecRec part is the profile in force.
class TSecWrapper : public TSecRec {
 public:
  // Opens SECLEVEL.DAT for `conf_areas` conferences and `file_areas` file
  // areas, combining the secondaries of `user`. Null when the file cannot be
  // opened or is empty.
  static std::unique_ptr<TSecWrapper> Init(std::uint16_t conf_areas, std::uint16_t file_areas,
                                           TUserRec* user);
  ~TSecWrapper();
  TSecWrapper(const TSecWrapper&) = delete;
  TSecWrapper& operator=(const TSecWrapper&) = delete;

  // Closes SecFile; in temporary mode removes the profile file.
  void Done();
  // Loads the profile `name` (any case) as the primary one and builds the
  // profile file for it; false when SECLEVEL.DAT has no such profile.
  bool FindLoadSec(std::string_view name, TSecCreateMode mode);
  // The record number of `name` in r (the record count when absent).
  bool SecLevelNumber(std::string_view name, std::int32_t& r);
  // The TSecRec of `name` into rec, its record number into r.
  bool LoadSecProfile(std::string_view name, TSecRec& rec, std::int32_t& r);
  void CombineProfiles();
  void SwitchFiles(bool wanted);
  std::uint32_t SecRecSize() const { return TotalRecSize; }
  // Moves the caller to the profile `name` in the node record and the user
  // record; with `adjust`, recomputes the log-off time from this profile's
  // limits (the profile must be loaded first).
  void ChangeSecProfile(std::string_view name, bool adjust);

  // The profile's own view of its file, for tests and the sysop window.
  bool PrimaryFile = true;
  bool RecordLoaded = false;
  std::int32_t RefNr = 0;
  std::int32_t CurPage = -1;
  std::int32_t CurPageType = -1;
  std::uint32_t ConfBitSize = 0;
  std::uint32_t FileBitSize = 0;
  std::int32_t SecRecords = 0;
  std::uint32_t TotalRecSize = 0;
  std::uint16_t TotalConfs = 0;
  std::uint16_t TotalFileAreas = 0;
  std::string SecProfileName;  // at most 12 characters
  TSecCreateMode SecCreateMode = scmNone;
  TUserRec* UserPtr = nullptr;
  // Entry 1 is the primary profile, 2..6 the secondaries used; -1 none.
  // Entry 0 is not used.
  std::int16_t SecondaryIndex[7] = {-1, -1, -1, -1, -1, -1, -1};

 private:
  TSecWrapper() = default;
  TSecRec& Rec() { return *this; }
  std::string SecLevelName() const;
  std::string ProfileFileName() const;
  void OpenSecLevel();
  // The stored name of record r (its first 11 bytes), trimmed.
  std::string StoredName(std::int32_t r, std::string_view fatal_text);
  void BuildProfileFile();

  std::unique_ptr<platform::File> SecFile;
};

// The security module's program-wide state.
struct SecDbState {
  std::unique_ptr<TSecWrapper> UserSec;  // the caller's profile; null while the shared files are closed
  // The next hard event of the BBS's schedule (the time accounting's
  // NextHard). This program keeps no event schedule, so empty means "no
  // event" and the log-off time is never cut short for one.
  std::function<DateTimeRec()> NextHard;

  void Reset();
};

// The record numbers of all full profiles (full_profile) or all secondary
// ones of SECLEVEL.DAT, in file order, as entries 1..Active of sec_array
// (entry 0 not used); at most 1000.
void ScanSecProfiles(std::uint16_t& Active, std::uint16_t* SecArray, bool FullProfile);
inline constexpr std::size_t kMaxSecProfiles = 1000;

// Another node moved this node to the profile `name`: loads it as the
// caller's primary profile and switches the caller to it with the time
// adjusted. The loaded profile's name, or nothing when SECLEVEL.DAT has no
// such profile (or the shared files are closed). For the key reader's
// 10-second check.
std::optional<std::string> SwitchSecProfile(std::string_view name);

// The profile name of record `rec` of the open SECLEVEL.DAT; empty when the
// record cannot be read.
std::string SecProfileNameAt(platform::File& f, std::uint16_t rec);

}  // namespace qv
