// The sysop's security change window and the scan of SECLEVEL.DAT it lists
// from. Both only read SECLEVEL.DAT; the change itself goes through the
// caller's security wrapper (qvsecdb.cpp).
#include <memory>
#include <string>
#include <vector>

#include "data/flags.h"
#include "data/qvfile.h"
#include "data/qvsecdb.h"
#include "data/qvuserdb.h"
#include "platform/console.h"
#include "platform/strings.h"
#include "support/errprocs.h"
#include "support/qvlog.h"
#include "visit/visit_state.h"

namespace qv {

namespace {

constexpr int kDiskReadError = 100;

// The window: columns 16..65, rows 8..18, bright white on blue.
constexpr platform::ScreenRect kUpgradeRect{16, 8, 65, 18};
constexpr std::uint8_t kUpgradeAttr = 0x1F;
constexpr std::uint8_t kUpgradeSelectedAttr = 0x71;
constexpr int kUpgradeColumns = 4;

// The first 12 bytes of a SECLEVEL.DAT record.
#pragma pack(push, 1)
//   off size field
//     0   11 ProfileName
//    11    1 ProfileType
struct TSecHeader {
  PString<10> ProfileName;
  TProfileType ProfileType{};
};
#pragma pack(pop)
static_assert(sizeof(TSecHeader) == 12);
static_assert(offsetof(TSecHeader, ProfileName) == 0);
static_assert(offsetof(TSecHeader, ProfileType) == 11);

int ReadAt(platform::File& f, std::uint64_t offset, void* buffer, std::size_t count) {
  if (const int code = f.Seek(offset); code != platform::kDosOk) return code;
  std::size_t got = 0;
  if (const int code = f.Read(buffer, count, got); code != platform::kDosOk) return code;
  return got == count ? platform::kDosOk : kDiskReadError;
}

// The list item of record `rec`: a blank and the profile name; empty when
// the record cannot be read.
std::string GetSecurityItem(platform::File& f, std::uint16_t rec) {
  PString<10> name;
  if (ReadAt(f, static_cast<std::uint64_t>(rec) * SecRecSize(), &name, sizeof(name)) != platform::kDosOk)
    return {};
  return " " + name.str();
}

// The refusal of step 1: a local caller may not be moved to another profile
// at the node's own keyboard unless the configuration allows it or the
// caller holds master status.
bool UpgradeRefused(const TSecWrapper& sec) {
  return !mqFlagSet(mqAllowLocalUpgrades) && sec.SysopStatus != saMaster && gfFlagSet(gfOnLocally);
}

// Moves the caller to the profile named by the list item; false when the
// profile is no longer in SECLEVEL.DAT.
bool ChangeTo(TSecWrapper& sec, const std::string& item) {
  const std::string name = platform::Trim(item);
  if (!sec.FindLoadSec(name, scmPrimary)) return false;
  VisitState& v = Visit();
  sec.ChangeSecProfile(sec.ProfileName.view(), true);
  if (TUserDatabase* db = UserDbData().UserDb.get()) db->UpdateRecordID(v.User.UserID, v.User);
  WriteAct("User upgraded to " + sec.ProfileName.str() + " from local console");
  return true;
}

}  // namespace

void ScanSecProfiles(std::uint16_t& Active, std::uint16_t* SecArray, bool FullProfile) {
  QvFileData().FileMode = ShareMode;
  std::unique_ptr<platform::File> f;
  const std::string name = Visit().HomePath + "SECLEVEL.DAT";
  if (platform::CurrentFs().Open(name, ShareMode, f) != platform::kDosOk) {
    LogFatalError("Error opening SECLEVEL.DAT", 0);
  }
  std::uint64_t size = 0;
  if (f->Size(size) != platform::kDosOk) LogFatalError("Error reading SECLEVEL.DAT", 0);
  const std::uint32_t rec_size = SecRecSize();
  const std::uint64_t records = size / rec_size;
  if (records > kMaxSecProfiles) LogFatalError("SECLEVEL.DAT is corrupted, please run makequor", 0);
  Active = 0;
  for (std::uint64_t k = 0; k < records; ++k) {
    TSecHeader header;
    if (ReadAt(*f, k * rec_size, &header, sizeof(header)) != platform::kDosOk) {
      LogFatalError("Error reading SECLEVEL.DAT", 0);
    }
    if ((header.ProfileType == ptFullProfile && FullProfile) ||
        (header.ProfileType == ptSecondary && !FullProfile)) {
      SecArray[++Active] = static_cast<std::uint16_t>(k);
    }
  }
}

void UpgradeSecurity() {
  TSecWrapper* sec = SecDbData().UserSec.get();
  if (sec == nullptr || UpgradeRefused(*sec)) return;

  std::vector<std::uint16_t> profiles(kMaxSecProfiles + 1);
  std::uint16_t active = 0;
  ScanSecProfiles(active, profiles.data(), true);

  std::unique_ptr<platform::File> f;
  if (platform::CurrentFs().Open(Visit().HomePath + "SECLEVEL.DAT", ShareMode, f) != platform::kDosOk) return;

  platform::Console& con = platform::CurrentConsole();
  platform::PopupWindow win;
  win.rect = kUpgradeRect;
  win.window_attr = kUpgradeAttr;
  win.frame_attr = kUpgradeAttr;
  win.header_attr = kUpgradeAttr;
  win.header = " Security Change ";
  const std::optional<platform::PopupId> id = con.MakeWindow(win);
  if (!id) return;
  if (!con.DisplayWindow(*id)) {
    con.DisposeWindow(*id);
    return;
  }

  platform::PickWindow pick;
  pick.area = {kUpgradeRect.x1 + 1, kUpgradeRect.y1 + 1, kUpgradeRect.x2 - 1, kUpgradeRect.y2 - 1};
  pick.columns = kUpgradeColumns;
  pick.item_count = active;
  pick.item_text = [&](int item) { return GetSecurityItem(*f, profiles[static_cast<std::size_t>(item)]); };
  pick.normal_attr = kUpgradeAttr;
  pick.selected_attr = kUpgradeSelectedAttr;
  int selected = 1;
  for (;;) {
    const platform::PickResult r = con.PickBar(pick, selected);
    if (r.key != platform::kKeyEnter || r.item < 1) break;  // Esc, or no keys to come
    selected = r.item;
    if (ChangeTo(*sec, pick.item_text(r.item))) break;
  }
  con.EraseTopWindow();
  con.DisposeWindow(*id);
}

}  // namespace qv
