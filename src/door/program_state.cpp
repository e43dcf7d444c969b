/*
 * Puts the program's shared objects back to their starting values. The work is split in two: one
 * function resets subsystem state in a fixed order, the other replaces bound callbacks with empty
 * ones, and neither calls the other.
 */
#include "door/program_state.h"

#include "comm/caller_ops.h"
#include "data/data_state.h"
#include "data/isam/isam.h"
#include "input/input_hooks.h"
#include "input/input_state.h"
#include "logs/qvlog.h"
#include "modem/modem_driver.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/prompt_file.h"
#include "platform/dates.h"
#include "records/visit_state.h"
#include "support/std_out.h"
#include "sysop/status_window.h"
#include "sysop/sysop_hooks.h"
#include "sysop/sysop_state.h"
#include "visit/startup_state.h"

namespace qv {

void ResetProgramState() {
  // platform
  platform::DateConfig().Reset();
  // records
  ResetVisitState();
  // data/isam and data: the user database closes before the engine goes
  Data().UserDb.Reset();
  IsamResetEngine();
  Data().Reset();
  // comm and output
  Comm().Reset();
  Out().Reset();
  // input
  Input().Reset();
  // sysop, visit, modem
  Sysop().Reset();
  DoorStub().Reset();
  Modem().Reset();
}

// The accessors give access to the shared objects themselves, so assigning a default-made value
// drops the functions bound before.
void UnbindProgramSeams() {
  StdOut() = {};
  PromptFileHooks() = {};
  KeyReaderHooks() = {};
  StatusWindowHooks() = {};
  StartupHooks() = {};
  DisplaySourceHooks() = DisplaySources{};
  SysopConsoleHooks() = {};
  LogHooks() = {};
}

}  // namespace qv
