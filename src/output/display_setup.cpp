#include "output/display_setup.h"

#include <memory>
#include <string_view>
#include <utility>

#include "output/at_variables.h"
#include "output/console_mirror.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "output/display_services.h"
#include "output/local_view.h"
#include "platform/console.h"
#include "support/errprocs.h"
#include "support/std_out.h"
#include "records/visit_state.h"

namespace qv {

namespace {

// The console's own text device: each flush goes to the local screen at
// the cursor, in the console's text attribute. A console that shows nothing
// passes the text on to whoever started the program (a fatal error's words
// after the display was unhooked).
int CrtOutput(TTextStream& f) {
  if (f.BufPos > 0) {
    const std::string_view text(f.BufPtr, f.BufPos);
    platform::Console& console = platform::CurrentConsole();
    console.Write(text);
    if (!console.HasScreen() && StdOut().NoScreen) StdOut().NoScreen(text);
  }
  f.BufPos = 0;
  return 0;
}

int CrtOpen(TTextStream& f) {
  f.InOutFunc = f.Mode == fmInput ? SerialIgnore : CrtOutput;
  f.FlushFunc = f.InOutFunc;
  f.CloseFunc = SerialIgnore;
  return 0;
}

void AssignCrt(TTextStream& f) {
  f.Mode = fmClosed;
  f.BufSize = f.Buffer.size();
  f.BufPos = 0;
  f.BufPtr = f.Buffer.data();
  f.OpenFunc = CrtOpen;
  f.InOutFunc = nullptr;
  f.FlushFunc = nullptr;
  f.CloseFunc = nullptr;
}

// Binds the standard output to the output device with OBuf, keeping an
// open capture file.
void BindOutputDevice() {
  OutputState& o = Out();
  std::unique_ptr<EchoFileRec> capture = std::move(o.Stream.Output.EchoFile);
  AssignSerial(o.Stream.Output);
  o.Stream.Output.EchoFile = std::move(capture);
  SetTextBuf(o.Stream.Output, o.Stream.OBuf.data(), o.Stream.OBuf.size());
  OpenText(o.Stream.Output, fmOutput);
}

}  // namespace

void InitDisplayScreen() {
  OutputState& o = Out();
  DisplayState& d = Out().Display;
  platform::Console& console = platform::CurrentConsole();

  // A packed record field: read and written by value.
  std::uint16_t kb = Visit().MqConfig.ScrollBackBuffer;
  if (kb < kMinScrollBackKB) Visit().MqConfig.ScrollBackBuffer = kb = kMinScrollBackKB;
  std::unique_ptr<TRamScrollback> history = TRamScrollback::Init(std::size_t{kb} * 1024);
  if (!history) LogFatalError("initializing scrollback", kNotEnoughMemory);
  o.Mirror.History.Scrollback = std::move(history);
  o.Mirror.History.BlankLines = 0;

  if (!o.Mirror.LocalScreen) o.Mirror.LocalScreen = MakeConsoleScreenSink();
  InitScreen(console.ScreenRows());
  o.Rip.InitializeRip();

  BindOutputDevice();
  o.Hooks.SerialOutputProc = StringOut;
  o.Rip.RipStringOut = StringOut;

  // Home as well as clear: a terminal keeps its cursor where the BBS left
  // it on ESC[2J, while the mirror (a DOS screen) starts at the top.
  Write(o.Stream.Output, "\x1b[H\x1b[2J");
  UpdateScreen();

  o.Rip.RipResetPage = ResetPage;
  o.Hooks.PostLineFeedProc = ProcessLFHook;
  o.Hooks.GetAtCodeProc = ProcessAtCodes;
  o.Hooks.DisplayStoppedProc = [] { return Out().Display.DisplayStopped; };
  d.DisplayOn = true;
}

void UnHookDisplay() {
  TTextStream& f = Out().Stream.Output;
  std::unique_ptr<EchoFileRec> capture = std::move(f.EchoFile);
  AssignCrt(f);
  f.EchoFile = std::move(capture);
  OpenText(f, fmOutput);
}

void ReInitDisplay() { BindOutputDevice(); }

bool WriteLnThroughOutput(std::string_view line) {
  TTextStream& out = Out().Stream.Output;
  if (out.Mode != fmOutput) return false;
  WriteLn(out, line);
  return true;
}

void UnHookSerialPort() { Out().Hooks.SerialOutputProc = nullptr; }
void ReInitSerialPort() { Out().Hooks.SerialOutputProc = StringOut; }

}  // namespace qv
