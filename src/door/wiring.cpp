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
#include "door/fennick.h"
#include "door/long_options.h"
#include "input/display_files.h"
#include "input/input_hooks.h"
#include "input/input_state.h"
#include "input/prompted_reads.h"
#include "logs/error_reporter.h"
#include "logs/qvlog.h"
#include "modem/modem_driver.h"
#include "output/display_services_state.h"
#include "output/display_setup.h"
#include "output/framework_services.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/prompt_file.h"
#include "platform/caller_device.h"
#include "platform/console.h"
#include "platform/console_curses.h"
#include "platform/console_headless.h"
#include "platform/console_shared.h"
#include "platform/console_viewer.h"
#include "platform/hang_up_signals.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "platform/system_log.h"
#include "records/visit_state.h"
#include "support/program_exit.h"
#include "support/std_out.h"
#include "sysop/status_window.h"
#include "sysop/sysop_hooks.h"
#include "sysop/sysop_keys.h"
#include "sysop/user_pages.h"
#include "visit/node_paths.h"
#include "visit/open_files.h"
#include "visit/startup.h"
#include "visit/startup_state.h"

namespace qv {

void WireProgram() {
  // support: the program's standard output goes through the output path
  // once that is bound; without a local screen, to the process's own
  // standard output (or standard error when that is the caller's line).
  StdOut().OutputPath = WriteLnThroughOutput;
  StdOut().NoScreen = platform::WriteProgramText;

  // logs: a copy of every log line to the system journal, when QVSYSLOG
  // names a facility (opened on the first line; none when it is unset).
  LogHooks().SystemLog = [](platform::SystemLogLevel level, std::string_view line) {
    static const std::unique_ptr<platform::SystemLog> journal = platform::OpenSystemLogFromEnvironment();
    if (journal) journal->Write(level, line);
  };

  // output: the prompt file's language directory and "<<" display-file
  // prompts; the @-variables' name casing, @LOGOFF@ and @NOPREV@.
  QvTextHooks& text = PromptFileHooks();
  text.LangPathProc = LangPath;
  text.DumpPromptProc = DumpPrompt;
  text.DisplayPathProc = [] { return Input().DisplayFiles.ConfDisplayPath; };

  DisplaySources& sources = DisplaySourceHooks();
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
  // ... and the sysop console: function keys, capture, pages.
  keys.IsSysopFunc = IsSysopFunc;
  keys.ToggleCaptureFile = ToggleCaptureFile;
  keys.ReadUserPages = ReadUserPages;

  // sysop: the status window's last display file; the DOS shell closes and
  // re-opens the door's files and lets go of the serial port meanwhile.
  StatusWindowHooks().LastDispFile = [] { return Input().DisplayFiles.LastDispFile; };
  SysopHooks& sysop = SysopConsoleHooks();
  sysop.CloseAllFiles = [] { CloseAllFiles(true); };
  sysop.OpenAllFiles = [] { OpenAllFiles(true, true); };
  sysop.QvSavePort = QvSavePort;
  sysop.QvRestorePort = QvRestorePort;

  // visit: start-up's password scrambler and the capture file it opens; the
  // message cancelled when shutdown cannot hand the charge back.
  StartupHooks().EncryptUserPassword = EncryptUserPassword;
  StartupHooks().ToggleCaptureFile = ToggleCaptureFile;
  StartupHooks().BTSetVariableRecBuffer = [](std::uint16_t size) {
    BTSetVariableRecBuffer(size);
    return true;
  };
  StartupHooks().CancelMessage = CancelMsgHdr;

  // modem: the modem variants of the caller operations, the key reader's
  // wait on the caller's line and shutdown's AsyncClose.
  InstallModemDriver();
}

namespace {

// Once the node is known, its console goes on the socket in its work
// directory, CONSOLE.<node>.sock, for `qvtool console` on another terminal.
void PublishLocalConsole() {
  auto* shared = dynamic_cast<platform::SharedConsole*>(&platform::CurrentConsole());
  if (shared == nullptr || !shared->socket_path().empty()) return;
  platform::NativePath dir;
  if (platform::ResolveDosPath(QvWorkDir(), dir) != platform::kDosOk) return;
  const int node = Visit().MqConfig.NodeId;
  shared->Listen(dir.path + "/" + platform::ConsoleSocketName(node), node);
}

}  // namespace

DoorCollaborators RealDoorCollaborators() {
  DoorCollaborators door;
  door.InitQuorvelDoor = [](const CommandLineProc& clp, const std::string& promptfile) {
    InitQuorvelDoor(clp, promptfile);
    PublishLocalConsole();
  };
  door.QvWorkDir = [] { return QvWorkDir(); };
  door.GetNodeAddress = [](NodeAddressType& n, NodeAddressType& m, std::int16_t& cost) {
    return GetNodeAddress(n, m, cost);
  };
  door.Write = [](std::string_view s) { Write(Out().Stream.Output, s); };
  door.SendAndWait = [](std::string_view s) { SendAndWait(s); };
  door.DoneQuorvelDoor = [] { DoneQuorvelDoor(); };
  door.NetMailBalance = []() -> std::int32_t { return Visit().User.NetMailBalance; };
  door.SetNetMailBalance = [](std::int32_t balance) { Visit().User.NetMailBalance = balance; };
  return door;
}

namespace {

// The sysop's screen: the controlling terminal when there is one, nothing
// otherwise (a door started without a terminal still serves its caller).
// QVCONSOLE=none asks for no local screen even on a terminal, and so does a
// controlling terminal that is the caller's line (a pty the BBS started the
// door on): the sysop's window and keys would be the caller's.
//
// Either is wrapped in the shared console, published once the node is known
// (PublishLocalConsole), unless QVCONSOLESOCKET=none asks for it to stay local.
std::unique_ptr<platform::Console> OpenLocalConsole() {
  std::unique_ptr<platform::Console> local;
  // The word in any case, as start-up's check of the settings takes it.
  auto says_none = [](const char* variable) {
    return platform::StUpcase(platform::GetEnvironmentString(variable)) == "NONE";
  };
  if (!says_none("QVCONSOLE") && !platform::CallerLineIsControllingTerminal()) {
    local = platform::OpenTerminalConsole();
  }
  if (says_none("QVCONSOLESOCKET")) return local;
  if (!local) local = std::make_unique<platform::HeadlessConsole>();
  return std::make_unique<platform::SharedConsole>(std::move(local));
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
  // First of all: a hang-up from here on ends the visit as a lost carrier
  // does, with shutdown, instead of ending the process where it stands.
  platform::InstallHangUpSignals();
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
