/*
 * Lends the node's terminal to a shell or a single command and takes it back afterwards. Invoke
 * runs the whole sequence: it cleans the command, leaves its facts in Sysop().Shell for the status
 * screen, releases port, files, display and screen, runs the program, and then reclaims them. The
 * port and the shared files are reached through the hooks of SysopConsoleHooks. Errors of the run
 * are noted only once the display is back.
 */
#include "sysop/dos_shell.h"

#include <cstdio>
#include <string>

#include "comm/caller_ops.h"
#include "data/data_state.h"
#include "data/nodeinfo.h"
#include "data/security_profiles.h"
#include "output/caller_formats.h"
#include "output/display_services_state.h"
#include "output/display_setup.h"
#include "output/local_view.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/prompt_numbers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/memory_info.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "platform/terminal_exec.h"
#include "records/flags.h"
#include "records/visit_state.h"
#include "support/errprocs.h"
#include "sysop/status_window.h"
#include "sysop/sysop_hooks.h"
#include "sysop/sysop_state.h"

namespace qv {

namespace {

// The shortest length that gets cut; 111 characters still pass whole.
constexpr std::size_t kLongCommand = 112;
// Positions count from 1, so position p is s[p - 1].
constexpr std::size_t kCutFrom = 111, kCutDownTo = 81, kCutWithoutBlank = 80;
constexpr std::int32_t kDroppedPauseMs = 1500;

// The two texts for the caller go through the output path, so that the
// mirror keeps showing what the caller sees (and goes on from the same row).
void SendToCaller(const std::string& text) { Write(Out().Stream.Output, text); }

// Calling an empty std::function throws, so a hook that is not bound is skipped.
void Hooked(const std::function<void()>& hook) {
  if (hook) hook();
}

std::string InteractiveShell() {
  const std::string shell = platform::GetEnvironmentString("SHELL");
  return shell.empty() ? std::string("/bin/sh") : shell;
}

}  // namespace

SysopHooks& SysopConsoleHooks() {
  static SysopHooks hooks;
  return hooks;
}

// Trimming comes first, so outer blanks do not count towards the limit. With 120 characters and
// the last blank of the search range at position 90, the first 90 are kept, that blank included.
std::string CleanUpCommandLine(std::string_view Txt) {
  std::string s = platform::Trim(Txt);
  if (s.size() < kLongCommand) return s;
  std::size_t cut = kCutWithoutBlank;
  // Searches backwards to keep as much of the command as possible. The highest index read is 110,
  // which exists because shorter commands have already returned.
  for (std::size_t pos = kCutFrom; pos >= kCutDownTo; --pos) {
    if (s[pos - 1] == ' ') {
      cut = pos;
      break;
    }
  }
  s.resize(cut);
  NoteError("DOS shell command line exceeded 128 characters. Line truncated.");
  return s;
}

// Reads UserConnected and ShortCommand from the shell state, so Invoke has to fill both before
// calling it. With neither a connected nor a local caller the "Caller" line is left out.
std::string ShellStatusScreen() {
  const VisitState& v = Visit();
  const ShellState& sh = Sysop().Shell;
  std::string s;
  const std::string who = "Caller : " + v.User.UserName.str() + " from " + v.User.City.str();
  if (sh.UserConnected) {
    s += who + " is ONLINE at " + std::to_string(v.ConnectRate) + " BPS.\r\n";
  } else if (gfFlagSet(gfOnLocally)) {
    s += who + " is ONLINE locally.\r\n";
  }
  s += "Memory : Approximately " + std::to_string(platform::FreeMemoryBytes() / 1024) + "K bytes available.\r\n";
  s += "Command: " + sh.ShortCommand + "\r\n";
  return s;
}

std::string ExecResultNote(int code) {
  switch (code) {
    case 0:
      return "";
    case 2:
      return "Exec error: File not found";
    case 8:
      return "Exec error: Not enough memory";
    case 10:
      return "Exec error: Invalid environment";
    case 11:
      return "Exec error: Invalid format";
    default:
      return "Exec error: (DOS error) # " + std::to_string(code);
  }
}

void Invoke(std::string_view Command) {
  VisitState& v = Visit();
  ShellState& sh = Sysop().Shell;
  platform::Console& con = platform::CurrentConsole();
  const SysopHooks& hooks = SysopConsoleHooks();
  // Tested before anything is released, so this early return has nothing to restore.
  if (con.TerminalFd() < 0) {
    NoteError("DOS shell not available: the node has no local terminal");
    return;
  }

  // Taken once, before the port is saved; the messages before and after the shell both test this
  // stored value.
  sh.UserConnected = Connected();
  // Kept from before the shell, to be sent back as a colour code at the very end.
  const std::uint8_t colour = Out().Mirror.c;
  const std::string command = CleanUpCommandLine(Command);
  const bool interactive = command.empty();
  sh.ShortCommand = interactive ? std::string(kInteractiveShellName) : command;

  // Only the interactive shell is announced; a single command runs without a word to the caller.
  // The text must go out here, while port and display are still in use.
  if (interactive && sh.UserConnected) {
    Out().Display.TempNonStop = true;
    SendToCaller("\r\n" + PromptText(tfSysopHasDropped));
    platform::CurrentClock().SleepMs(kDroppedPauseMs);
  }

  std::string cwd;
  platform::FileSystem& fs = platform::CurrentFs();
  fs.GetCurrentDir(cwd);
  Hooked(hooks.QvSavePort);
  Hooked(hooks.CloseAllFiles);
  CloseNodeInfoFile();
  UnHookDisplay();
  con.NormalCursor();

  platform::TerminalRun run;
  run.terminal_fd = con.TerminalFd();
  run.banner = ShellStatusScreen();
  run.command = command;
  run.shell = InteractiveShell();
  run.dos_prompt = std::string(kShellPrompt);
  // The screen is given up last and taken back first, directly around the run, so nothing of the
  // door draws while the program has the terminal.
  con.ReleaseScreen();
  const platform::TerminalRunResult result = platform::RunOnTerminal(run);
  con.ReInitCrt();

  // Has to be open again before InitSysopWindow below, which reads the node record.
  OpenNodeInfoFile();
  // The door's own directory: a program the shell ran cannot have moved it,
  // but the files are named from it.
  if (!cwd.empty()) fs.ChangeDir(cwd);
  Hooked(hooks.QvRestorePort);
  Hooked(hooks.OpenAllFiles);
  if (Online()) {
    // Loads the caller's profile again now that the files are back. A failure is only noted, and
    // the return from the shell goes on.
    if (TSecWrapper* sec = Data().SecDb.UserSec.get();
        sec != nullptr && !sec->FindLoadSec(v.User.SecLevel.str(), scmUseExisting)) {
      NoteError("Could not find security level " + v.User.SecLevel.str());
    }
  }
  ReInitDisplay();
  UpdateScreen();
  if (result.prompt_error != 0) NoteError("Error changing prompt: " + std::to_string(result.prompt_error));

  if (const std::string note = ExecResultNote(result.exec_error); !note.empty()) NoteError(note);

  if (interactive && sh.UserConnected) SendToCaller("\r\n" + PromptText(tfSysopHasReturned) + "\r\n");
  InitSysopWindow();
  if (Online()) UpdateSysopWindow();
  // Colour 0x1F becomes "@1F@": four characters and the closing zero, within the eight bytes.
  char code[8];
  std::snprintf(code, sizeof code, "@%02X@", colour);
  Write(Out().Stream.Output, code);
}

}  // namespace qv
