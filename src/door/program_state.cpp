#include "door/program_state.h"

#include "comm/caller_ops.h"
#include "data/isam/isam.h"
#include "data/lock_retry.h"
#include "data/nodeinfo.h"
#include "data/password_scrambler.h"
#include "data/security_profiles.h"
#include "data/shared_file.h"
#include "data/user_database.h"
#include "input/command_stack.h"
#include "input/display_files.h"
#include "input/key_reader.h"
#include "input/prompted_reads.h"
#include "modem/modem_driver.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/prompt_file.h"
#include "platform/dates.h"
#include "records/visit_state.h"
#include "sysop/status_window.h"
#include "visit/startup_state.h"

namespace qv {

void ResetProgramState() {
  // platform
  platform::DateConfig.Reset();
  // records
  ResetVisitState();
  // data/isam and data
  UserDbData().Reset();  // closes the user database before the engine goes
  IsamResetEngine();
  NodeInfoData().Reset();
  QvFileData().Reset();
  QvDelayData().Reset();
  SecDbData().Reset();
  PasswordData().Reset();
  // comm and output
  Comm().Reset();
  QvText().Reset();
  Display().Reset();
  Out().Reset();
  // input
  CommandStack().Reset();
  KeyInput().Reset();
  PromptRead().Reset();
  DisplayFiles().Reset();
  // sysop, visit, modem
  SysWin().Reset();
  DoorStub().Reset();
  Modem().Reset();
}

}  // namespace qv
