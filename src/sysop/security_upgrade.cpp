// The sysop's security change window: a pick list of the full profiles of
// SECLEVEL.DAT; the change itself goes through the caller's security wrapper
// (data/security_profiles.h).
#include "sysop/security_upgrade.h"

#include <memory>
#include <string>
#include <vector>

#include "data/security_profiles.h"
#include "data/shared_file.h"
#include "data/user_database.h"
#include "logs/qvlog.h"
#include "platform/console.h"
#include "platform/strings.h"
#include "records/flags.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {

namespace {

// The window: columns 16..65, rows 8..18, bright white on blue.
constexpr platform::ScreenRect kUpgradeRect{16, 8, 65, 18};
constexpr std::uint8_t kUpgradeAttr = 0x1F;
constexpr std::uint8_t kUpgradeSelectedAttr = 0x71;
constexpr int kUpgradeColumns = 4;

// The list item of record `rec`: a blank and the profile name; empty when
// the record cannot be read.
std::string GetSecurityItem(platform::File& f, std::uint16_t rec) {
  const std::string name = SecProfileNameAt(f, rec);
  return name.empty() ? std::string() : " " + name;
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
  if (TUserDatabase* db = Data().UserDb.UserDb.get()) db->UpdateRecordID(v.User.UserID, v.User);
  WriteAct("User upgraded to " + sec.ProfileName.str() + " from local console");
  return true;
}

}  // namespace

void UpgradeSecurity() {
  TSecWrapper* sec = Data().SecDb.UserSec.get();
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
