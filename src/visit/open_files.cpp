#include "visit/open_files.h"

#include <array>
#include <memory>
#include <string>

#include "records/flags.h"
#include "data/isam/isam.h"
#include "data/isam/isam_net.h"
#include "data/security_profiles.h"
#include "data/user_database.h"
#include "output/display_services_state.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/prompt_file.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "support/errprocs.h"
#include "support/program_exit.h"
#include "support/std_out.h"
#include "visit/startup_state.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {

namespace {

constexpr std::int32_t kLeastNormalHeap = 0x40000000;  // ask the engine for its smallest buffers
constexpr std::uint16_t kVariableRecBuffer = 512;
constexpr std::uint8_t kMaxNode = 250;

// A door that cannot start its engine tells the BBS so on the screen and
// ends with exit code 0: the BBS then goes on with the caller.
[[noreturn]] void RefuseStart(const std::string& text) { RefuseRun(text, 0); }

// FILELOCK.DAT, one byte per drive letter; made when missing. Nothing in the
// door reads it, so any failure is ignored.
void EnsureFileLock() {
  platform::FileSystem& fs = platform::CurrentFs();
  const std::string name = Visit().HomePath + "FILELOCK.DAT";
  if (fs.Exists(name)) return;
  std::unique_ptr<platform::File> f;
  if (fs.Create(name, f) != platform::kDosOk) return;
  const std::array<std::uint8_t, kFileLockDrives> zeros{};
  f->Write(zeros.data(), zeros.size());
}

}  // namespace

void InitializeBtree() {
  const TZaveVadiRec& cfg = Visit().MqConfig;
  if (BTInitIsam(cfg.Network, kLeastNormalHeap, 0) == 0) {
    RefuseStart("Unable to initialize network " + std::to_string(IsamError));
  }
  // Network locking and save mode: the configuration's Network and
  // DatabaseMode decide per file block whether they are used.
  IsamInstallNetModule();
  if (cfg.NodeId > kMaxNode) RefuseStart("Invalid node number. Node number out of range.");
  const auto& set_buffer = StartupHooks().BTSetVariableRecBuffer;
  if (set_buffer && !set_buffer(kVariableRecBuffer)) {
    RefuseStart("Insufficient memory for record buffer " + std::to_string(IsamError) + ".");
  }
}

void OpenAllFiles(bool /*FromDoor*/, bool /*LoadConfZeroByDefault*/) {
  DoorStubState& door = DoorStub();
  if (door.DBOpen) return;
  door.DBOpen = true;
  VisitState& v = Visit();

  EnsureFileLock();

  SecDbState& sec = Data().SecDb;
  if (sec.UserSec) sec.UserSec->Done();
  sec.UserSec = TSecWrapper::Init(v.MqConfig.MaxConfAreas, v.MqConfig.MaxFileAreas, &v.User);
  if (!sec.UserSec) LogFatalError("Error opening SECLEVEL.DAT", 0);

  if (!InitUserWrapper()) LogFatalError("Error initializing user wrapper", 0);
  OpenTextPrompts(Out().Display.RipEnable);
  if (StartupHooks().ToggleCaptureFile) StartupHooks().ToggleCaptureFile();

  if (!Data().UserDb.UserDBOpen) {
    if (!OpenUserDatabase()) LogFatalError("Error opening ALLUSERS.DAT", IsamError);
    ReadMInfo(true);
    v.MInfo.TotalUsers = Data().UserDb.UserDb->UsedKeys(UserNameKey);
    WriteMInfo();
  }
}

void CloseAllFiles(bool /*FromDoor*/) {
  DoorStubState& door = DoorStub();
  if (!door.DBOpen) return;
  if (niFlagSet(niCapture)) {
    CloseEchoFile(Out().Stream.Output);
    gfClearFlag(gfCaptureActive);
  }
  door.DBOpen = false;
  DoneUserWrapper();
  if (SecDbState& sec = Data().SecDb; sec.UserSec) {
    sec.UserSec->Done();
    sec.UserSec.reset();
  }
  CloseTextPrompts();
  if (Data().UserDb.UserDBOpen) CloseUserDatabase();
}

}  // namespace qv
