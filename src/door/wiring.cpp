#include "door/wiring.h"

#include <iostream>
#include <memory>
#include <optional>

#include "comm/caller_ops.h"
#include "data/isam/isam.h"
#include "data/languages.h"
#include "data/password_scrambler.h"
#include "data/security_profiles.h"
#include "door/destination_dialogue.h"
#include "door/long_options.h"
#include "input/display_files.h"
#include "input/input_hooks.h"
#include "input/input_state.h"
#include "input/prompted_reads.h"
#include "logs/error_reporter.h"
#include "modem/modem_driver.h"
#include "output/display_services_state.h"
#include "output/display_setup.h"
#include "output/framework_services.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/prompt_file.h"
#include "platform/console.h"
#include "platform/console_curses.h"
#include "platform/console_headless.h"
#include "platform/process.h"
#include "records/visit_state.h"
#include "support/program_exit.h"
#include "support/std_out.h"
#include "sysop/status_window.h"
#include "visit/node_paths.h"
#include "visit/startup.h"
#include "visit/startup_state.h"

namespace qv {

void WireProgram() {
  // support: the program's standard output goes through the output path
  // once that is bound.
  StdOut().OutputPath = WriteLnThroughOutput;

  // output: the prompt file's language directory and "<<" display-file
  // prompts; the @-variables' name casing, @LOGOFF@ and @NOPREV@.
  QvTextHooks& text = PromptFileHooks();
  text.LangPathProc = LangPath;
  text.DumpPromptProc = DumpPrompt;
  text.DisplayPathProc = [] { return Input().DisplayFiles.ConfDisplayPath; };

  DisplaySources& sources = Display().Sources;
  sources.PartName = PartName;
  sources.YNDefString = [] { return Input().PromptRead.YNDefString; };
  sources.QvContinue = QvContinue;
  sources.AllowAtLogoff = [] { return Input().DisplayFiles.AllowAtLogoff; };
  sources.DisallowPrevious = [] { Input().DisplayFiles.AllowPrevious = false; };

  // input: the key reader's 10-second check refreshes the status window
  // and follows a profile change another program made.
  InputHooks& keys = KeyReaderHooks();
  keys.RefreshSysopWindow = UpdateSysopWindow;
  keys.RedrawSysopWindow = [] {
    InitSysopWindow();
    UpdateSysopWindow();
  };
  keys.SwitchSecProfile = SwitchSecProfile;

  // sysop: the status window's last display file.
  StatusWindowHooks().LastDispFile = [] { return Input().DisplayFiles.LastDispFile; };

  // visit: start-up's password scrambler.
  StartupHooks().EncryptUserPassword = EncryptUserPassword;
  StartupHooks().BTSetVariableRecBuffer = [](std::uint16_t size) {
    BTSetVariableRecBuffer(size);
    return true;
  };

  // modem: the modem variants of the caller operations, the key reader's
  // wait on the caller's line and shutdown's AsyncClose.
  InstallModemDriver();
}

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
    if (StartupHooks().AsyncClose) StartupHooks().AsyncClose();
  };
  return hooks;
}

}  // namespace

int FennickProgram(const std::vector<std::string>& args) {
  if (const std::optional<int> answered = FennickLongOptions(args, std::cout, std::cerr)) return *answered;
  std::unique_ptr<platform::Console> console = OpenLocalConsole();
  std::unique_ptr<platform::ScopedConsole> installed;
  if (console) installed = std::make_unique<platform::ScopedConsole>(*console);

  QvErrorReporter reporter(CrashPathHooks());
  ErrorReporter* previous = SetErrorReporter(&reporter);
  int code = 0;
  try {
    WireProgram();
    SetProgramArguments(args);
    DoorState state;
    RunFennick(RealDoorCollaborators(), state);
  } catch (const ExitRequest& e) {
    code = e.code;
  }
  SetErrorReporter(previous);
  return code;
}

}  // namespace qv
