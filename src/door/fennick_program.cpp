/*
 * Connects the door's main flow to the real subsystems and runs it once. FennickProgram sets up
 * the local console and the error reporter first, then the hooks, the modem driver and the
 * arguments, and only then starts the flow. An ExitRequest thrown during those later steps
 * supplies the exit code; a normal return gives 0.
 */
#include "door/fennick_program.h"

#include <memory>

#include "comm/async.h"
#include "comm/commio.h"
#include "door/qvfido.h"
#include "input/prompts_read.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "platform/console.h"
#include "platform/console_curses.h"
#include "platform/console_headless.h"
#include "platform/process.h"
#include "support/errreport.h"
#include "support/program_exit.h"
#include "visit/door_state.h"
#include "visit/doorstub.h"
#include "visit/framework_hooks.h"
#include "visit/node_paths.h"
#include "visit/visit_state.h"

namespace qv {

DoorCollaborators RealDoorCollaborators() {
  DoorCollaborators door;
  door.InitQuorvelDoor = [](const CommandLineProc& clp, const std::string& promptfile) {
    InitQuorvelDoor(clp, promptfile);
  };
  door.QvWorkDir = [] { return QvWorkDir(); };
  door.GetNodeAddress = [](NodeAddressType& n, NodeAddressType& m, std::int16_t& cost) {
    return GetNodeAddress(n, m, cost);
  };
  door.Write = [](std::string_view s) { Write(Out().Output, s); };
  door.SendAndWait = [](std::string_view s) { SendAndWait(s); };
  door.DoneQuorvelDoor = [] { DoneQuorvelDoor(); };
  door.NetMailBalance = []() -> std::int32_t& { return Visit().User.NetMailBalance; };
  return door;
}

namespace {

// The sysop's screen: the controlling terminal when there is one, nothing
// otherwise (a door started without a terminal still serves its caller).
// QVCONSOLE=none asks for no local screen even on a terminal.
std::unique_ptr<platform::Console> OpenLocalConsole() {
  if (platform::GetEnvironmentString("QVCONSOLE") != "none") {
    // A terminal that cannot be opened falls through to the null result, and FennickProgram then
    // installs no console of its own.
    if (auto terminal = platform::OpenTerminalConsole()) return terminal;
  }
  return nullptr;
}

ErrorReportHooks CrashPathHooks() {
  ErrorReportHooks hooks;
  hooks.CallerOnLine = [] { return Online(); };
  hooks.Connected = [] { return Connected(); };
  hooks.DropDtr = [](bool wait) { DropDtr(wait); };
  hooks.AsyncClose = [] {
    // Looked up when the hook runs, not when it is built, because the reporter is created before
    // InstallFrameworkHooks is called. An unset hook is skipped.
    if (DoorStub().Hooks.AsyncClose) DoorStub().Hooks.AsyncClose();
  };
  return hooks;
}

}  // namespace

int FennickProgram(const std::vector<std::string>& args) {
  std::unique_ptr<platform::Console> console = OpenLocalConsole();
  // Declared after console so that it is destroyed first: it refers to the console object and must
  // not outlive it.
  std::unique_ptr<platform::ScopedConsole> installed;
  if (console) installed = std::make_unique<platform::ScopedConsole>(*console);

  QvErrorReporter reporter(CrashPathHooks());
  ErrorReporter* previous = SetErrorReporter(&reporter);
  int code = 0;
  try {
    InstallFrameworkHooks();
    InstallModemDriver();
    // Must come before RunFennick, whose start-up passes the option arguments to ProcessCommands.
    SetProgramArguments(args);
    DoorState state;
    RunFennick(RealDoorCollaborators(), state);
  } catch (const ExitRequest& e) {
    code = e.code;
  }
  // The reporter is a local object, so the previous one is put back before this function returns
  // and the registered pointer would dangle.
  SetErrorReporter(previous);
  return code;
}

}  // namespace qv
