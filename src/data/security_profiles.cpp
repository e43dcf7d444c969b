#include "data/security_profiles.h"

#include <algorithm>
#include <new>

#include "platform/dates.h"
#include "platform/strings.h"
#include "support/errprocs.h"
#include "support/timedate.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {

namespace {

// The run-time's code for a read that came back short.
constexpr int kDiskReadError = 100;
// The profile file is built in chunks of this many bytes of access bits.
constexpr std::size_t kChunkBytes = 4096;

// Reads exactly `count` bytes at `offset`; the DOS error, kDiskReadError for
// a short read.
int ReadExactly(platform::File& f, std::uint64_t offset, void* buffer, std::size_t count) {
  // Each call seeks for itself, so reads of different records through the one SecFile can be mixed
  // freely.
  if (const int code = f.Seek(offset); code != platform::kDosOk) return code;
  std::size_t got = 0;
  if (const int code = f.Read(buffer, count, got); code != platform::kDosOk) return code;
  return got == count ? platform::kDosOk : kDiskReadError;
}

// A union of access bits: a secondary profile can add a bit to the primary's but not take one
// away.
void OrInto(std::uint8_t* into, const std::uint8_t* from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) into[i] |= from[i];
}

}  // namespace

std::uint32_t AccessBitBytes(std::uint16_t areas) {
  // (areas * 3 - 1) div 8 + 1 with division toward zero: no areas still
  // take one byte, as the BBS sizes them.
  const std::int32_t bits = static_cast<std::int32_t>(areas) * 3 - 1;
  // Three bits per area, rounded up to whole bytes: 8 areas give 23 / 8 + 1 = 3 bytes, 9 give 26 /
  // 8 + 1 = 4, and 0 give -1 / 8 + 1 = 1.
  return static_cast<std::uint32_t>(bits / 8 + 1);
}

std::uint32_t SecRecSize(std::uint16_t conf_areas, std::uint16_t file_areas) {
  // A record is the fixed part followed by the two blocks of access bits, so the area counts set
  // the stride through SECLEVEL.DAT; a wrong count would misplace the records after the first.
  return static_cast<std::uint32_t>(kSecRecSize) + AccessBitBytes(conf_areas) + AccessBitBytes(file_areas);
}

std::uint32_t SecRecSize() {
  const TZaveVadiRec& cfg = Visit().MqConfig;
  return SecRecSize(cfg.MaxConfAreas, cfg.MaxFileAreas);
}

void SecDbState::Reset() {
  UserSec.reset();
  NextHard = nullptr;
}

std::unique_ptr<TSecWrapper> TSecWrapper::Init(std::uint16_t conf_areas, std::uint16_t file_areas,
                                               TUserRec* user) {
  std::unique_ptr<TSecWrapper> w(new (std::nothrow) TSecWrapper);
  if (!w) return nullptr;
  w->SecProfileName = "PROFILE.DAT";
  w->PrimaryFile = true;
  w->TotalConfs = conf_areas;
  w->TotalFileAreas = file_areas;
  w->UserPtr = user;
  w->CurPage = -1;
  w->ConfBitSize = AccessBitBytes(conf_areas);
  w->FileBitSize = AccessBitBytes(file_areas);
  w->TotalRecSize = qv::SecRecSize(conf_areas, file_areas);
  if (platform::CurrentFs().Open(w->SecLevelName(), platform::kModeSharedReadWrite, w->SecFile) !=
      platform::kDosOk) {
    return nullptr;
  }
  std::uint64_t size = 0;
  if (w->SecFile->Size(size) != platform::kDosOk || size == 0) return nullptr;
  // Whole records only; a partial one at the end is not counted. The count is taken once here, and
  // the searches do not look beyond it.
  w->SecRecords = static_cast<std::int32_t>(std::min<std::uint64_t>(size / w->TotalRecSize, INT32_MAX));
  w->SecCreateMode = scmNone;
  w->RecordLoaded = false;
  return w;
}

TSecWrapper::~TSecWrapper() = default;

std::string TSecWrapper::SecLevelName() const { return Visit().HomePath + "SECLEVEL.DAT"; }
std::string TSecWrapper::ProfileFileName() const { return Visit().NodeDir + SecProfileName; }

void TSecWrapper::Done() {
  // Closed first because SecFile may be the very file deleted next. The defaulted destructor
  // deletes nothing, so a temporary profile file stays on disk unless this is called.
  SecFile.reset();
  if (SecCreateMode == scmTemporary) platform::CurrentFs().Delete(ProfileFileName());
}

void TSecWrapper::OpenSecLevel() {
  SecFile.reset();
  const int code = platform::CurrentFs().Open(SecLevelName(), platform::kModeSharedReadWrite, SecFile);
  if (code != platform::kDosOk)
    LogFatalFileError("Error opening " + SecLevelName() + " file", code, SecLevelName());
  PrimaryFile = true;
}

void TSecWrapper::SwitchFiles(bool wanted) {
  if (PrimaryFile == wanted) return;
  if (wanted) {
    OpenSecLevel();
    return;
  }
  SecFile.reset();
  int code = platform::CurrentFs().Open(ProfileFileName(), platform::kModeSharedReadWrite, SecFile);
  if (code != platform::kDosOk) {
    if (!RecordLoaded) LogFatalError("No secprofile loaded for user, cannot switch files", 5);
    // SecFile is closed here; CombineProfiles reopens SECLEVEL.DAT first.
    PrimaryFile = true;
    CombineProfiles();
    if (!PrimaryFile) return;  // an existing profile file was taken after all
    SecFile.reset();
    code = platform::CurrentFs().Open(ProfileFileName(), platform::kModeSharedReadWrite, SecFile);
    if (code != platform::kDosOk) {
      LogFatalFileError("Disk Io Error Creating " + SecProfileName + " Path: " + ProfileFileName(), code,
                        ProfileFileName());
    }
  }
  PrimaryFile = false;
}

std::string TSecWrapper::StoredName(std::int32_t r, std::string_view fatal_text) {
  PString<10> name;
  const int code = ReadExactly(*SecFile, static_cast<std::uint64_t>(r) * TotalRecSize, &name, sizeof(name));
  if (code != platform::kDosOk) LogFatalError(fatal_text, code);
  return platform::Trim(name.view());
}

bool TSecWrapper::FindLoadSec(std::string_view name, TSecCreateMode mode) {
  RecordLoaded = true;
  SecCreateMode = mode;
  SwitchFiles(true);
  // Only the wanted name is upper-cased, so names in SECLEVEL.DAT have to be in upper case to be
  // found.
  const std::string wanted = platform::Trim(platform::StUpcase(name));
  for (std::int32_t r = 0; r < SecRecords; ++r) {
    if (StoredName(r, "Error reading SECLEVEL.DAT file") != wanted) continue;
    const int code = ReadExactly(*SecFile, static_cast<std::uint64_t>(r) * TotalRecSize, &Rec(), kSecRecSize);
    if (code != platform::kDosOk) LogFatalError("Error reading SECLEVEL.DAT file", code);
    RefNr = r;
    SecondaryIndex[1] = static_cast<std::int16_t>(r);
    CurPage = -1;
    CombineProfiles();
    return true;
  }
  return false;
}

bool TSecWrapper::SecLevelNumber(std::string_view name, std::int32_t& r) {
  SwitchFiles(true);
  // Unlike FindLoadSec, the wanted name is not trimmed.
  const std::string wanted = platform::StUpcase(name);
  // When nothing matches, r is left at SecRecords, which is no valid record; use it only after
  // true.
  for (r = 0; r < SecRecords; ++r) {
    if (StoredName(r, "Error reading SECLEVEL.DAT") == wanted) return true;
  }
  return false;
}

bool TSecWrapper::LoadSecProfile(std::string_view name, TSecRec& rec, std::int32_t& r) {
  SwitchFiles(true);
  if (!SecLevelNumber(name, r)) return false;
  const int code = ReadExactly(*SecFile, static_cast<std::uint64_t>(r) * TotalRecSize, &rec, kSecRecSize);
  if (code != platform::kDosOk) LogFatalFileError("Unable to read SECLEVEL.DAT", code, SecLevelName());
  return true;
}

void TSecWrapper::CombineProfiles() {
  if (!PrimaryFile || !SecFile) {
    SecFile.reset();
    const int code = platform::CurrentFs().Open(SecLevelName(), platform::kModeSharedReadWrite, SecFile);
    if (code != platform::kDosOk) LogFatalFileError("Error opening " + SecLevelName(), code, SecLevelName());
    PrimaryFile = true;
  }
  SecProfileName = std::string(SecCreateMode == scmTemporary ? "T" : "") + "PROFILE" + ".DAT";

  if (SecCreateMode == scmUseExisting && platform::CurrentFs().Exists(ProfileFileName())) {
    // A profile file that cannot be opened or is shorter than one record is
    // not used: it is only a copy of what SECLEVEL.DAT gives, so it is built
    // again below rather than read half.
    std::unique_ptr<platform::File> existing;
    std::uint64_t size = 0;
    if (platform::CurrentFs().Open(ProfileFileName(), platform::kModeSharedReadWrite, existing) ==
            platform::kDosOk &&
        existing->Size(size) == platform::kDosOk && size >= TotalRecSize) {
      const int code = ReadExactly(*existing, 0, &Rec(), kSecRecSize);
      if (code != platform::kDosOk) LogFatalError("Error reading " + SecProfileName, code);
      SecFile = std::move(existing);
      PrimaryFile = false;
      return;
    }
  }
  BuildProfileFile();
}

void TSecWrapper::BuildProfileFile() {
  std::unique_ptr<std::uint8_t[]> combined(new (std::nothrow) std::uint8_t[kChunkBytes]);
  std::unique_ptr<std::uint8_t[]> secondary(new (std::nothrow) std::uint8_t[kChunkBytes]);
  if (!combined || !secondary) LogFatalError("Not enough memory for security profile buffer", 0);

  platform::FileSystem& fs = platform::CurrentFs();
  std::unique_ptr<platform::File> out;
  if (const int code = fs.Create(ProfileFileName(), out); code != platform::kDosOk) {
    LogFatalError("Error creating " + SecProfileName + " file (secondary)", code);
  }
  for (int i = 2; i <= 6; ++i) SecondaryIndex[i] = -1;

  // Start of the primary's access bits: for RefNr 2, two whole records and the fixed part of the
  // third are skipped.
  const std::uint64_t primary_bits = static_cast<std::uint64_t>(RefNr) * TotalRecSize + kSecRecSize;
  const std::uint32_t total = ConfBitSize + FileBitSize;
  int write_error = platform::kDosOk;
  for (std::uint32_t done = 0; done < total && write_error == platform::kDosOk;) {
    // With 5000 bytes of bits the loop runs twice, for 4096 and 904 bytes, and looks up the
    // secondaries again each time.
    const std::size_t n = std::min<std::size_t>(kChunkBytes, total - done);
    const bool first = done == 0;
    if (const int code = ReadExactly(*SecFile, primary_bits + done, combined.get(), n);
        code != platform::kDosOk) {
      LogFatalError("Error reading SECLEVEL.DAT file", code);
    }
    for (int i = 1; i <= 5 && UserPtr != nullptr; ++i) {
      const std::string name = UserPtr->Secondary[i - 1].str();
      if (name.empty()) continue;
      TSecRec sec;
      std::int32_t r = 0;
      if (!LoadSecProfile(name, sec, r)) continue;
      // An expiry date of 0 means none, and a profile still counts on the day it expires.
      if (sec.ExpireDate != 0 && sec.ExpireDate < platform::Today()) continue;
      // The fixed part is written once, ahead of the first chunk, so its access arrays must be
      // merged in this pass before the write below. SecondaryIndex[1] is the primary, hence i + 1.
      if (first) {
        SecondaryIndex[i + 1] = static_cast<std::int16_t>(r);
        OrInto(NodeAccess, sec.NodeAccess, sizeof(NodeAccess));
        OrInto(DoorAccess, sec.DoorAccess, sizeof(DoorAccess));
        OrInto(MenuItemAccess, sec.MenuItemAccess, sizeof(MenuItemAccess));
      }
      const std::uint64_t bits = static_cast<std::uint64_t>(r) * TotalRecSize + kSecRecSize + done;
      if (const int code = ReadExactly(*SecFile, bits, secondary.get(), n); code != platform::kDosOk) {
        LogFatalError("Error reading SECLEVEL.DAT file", code);
      }
      OrInto(combined.get(), secondary.get(), n);
    }
    if (first) write_error = out->Write(&Rec(), kSecRecSize);
    if (write_error == platform::kDosOk) write_error = out->Write(combined.get(), n);
    done += static_cast<std::uint32_t>(n);
  }
  // A failed Sync counts as a failed write, so the file is removed in that case too.
  if (write_error == platform::kDosOk) write_error = out->Sync();
  out.reset();
  if (write_error != platform::kDosOk) {
    // A half-written profile would be taken as complete by the next visit
    // (scmUseExisting); remove it so that it is built again.
    fs.Delete(ProfileFileName());
    LogFatalError("Error writing " + SecProfileName + " file", write_error);
  }
}

void TSecWrapper::ChangeSecProfile(std::string_view name, bool adjust) {
  VisitState& v = Visit();
  // Each locked ReadNInfo is paired with a WriteNInfo, which releases the record. v.User changes
  // in memory only; saving it is left to the caller.
  ReadNInfo(true);
  v.NInfo.Security = name;
  WriteNInfo();
  v.User.SecLevel = name;

  const std::uint16_t used = TimeOn();
  if (!adjust || DailyTimeLimit == used) return;
  v.BankedTime = 0;
  // A caller who has already used more than the new daily limit has no
  // minutes left; the 16-bit difference would wrap to some 65000 minutes.
  std::uint16_t minutes = DailyTimeLimit > used ? static_cast<std::uint16_t>(DailyTimeLimit - used) : 0;
  // With a daily limit of 60, 20 used and a MaxLogon of 30, 40 minutes are left: 30 go to this
  // call and 10 to BankedTime.
  if (MaxLogon < minutes) {
    v.BankedTime = static_cast<std::uint16_t>(v.BankedTime + (minutes - MaxLogon));
    minutes = MaxLogon;
  }
  ReadNInfo(true);
  platform::IncDateTime(v.NInfo.TimeCalled, v.NInfo.TimeOff, 0, static_cast<std::int32_t>(minutes) * 60);
  if (Data().SecDb.NextHard) {
    const DateTimeRec next = Data().SecDb.NextHard();
    if (EarlierDate(next, v.NInfo.TimeOff)) {
      const std::int32_t until = TimeTill(next);
      if (minutes > until) v.BankedTime = static_cast<std::uint16_t>(v.BankedTime + (minutes - until));
      v.NInfo.TimeOff = next;
    }
  }
  WriteNInfo();
}

std::optional<std::string> SwitchSecProfile(std::string_view name) {
  TSecWrapper* sec = Data().SecDb.UserSec.get();
  if (sec == nullptr || !sec->FindLoadSec(name, scmPrimary)) return std::nullopt;
  // Copied from the loaded record, so the result has the stored spelling rather than the one asked
  // for.
  const std::string loaded = sec->ProfileName.str();
  sec->ChangeSecProfile(loaded, true);
  return loaded;
}

}  // namespace qv
