// The one wiring point: after WireProgram every seam of the program is
// bound, except the few listed below on purpose.
#include "door/wiring.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "comm/caller_ops.h"
#include "door/program_state.h"
#include "input/input_hooks.h"
#include "input/key_reader.h"
#include "logs/qvlog.h"
#include "output/display_services_state.h"
#include "output/prompt_file.h"
#include "support/std_out.h"
#include "sysop/status_window.h"
#include "sysop/sysop_hooks.h"
#include "visit/startup_state.h"

namespace qv {
namespace {

// Slots that stay empty in the real program, and why.
const std::set<std::string> kDeliberatelyEmpty = {
    // The modem driver keeps no connect or caller-id text: @CONNECT@ and
    // @CALLERID@ show nothing.
    "Display.ConnectString",
    "Display.CallerIdString",
};

// One row of the check: `bound` is a copy taken when the row is built, so a Slot does not follow
// later wiring or unbinding.
struct Slot {
  // Must match the spelling in kDeliberatelyEmpty exactly, since the tests look it up there; it
  // also labels a failure.
  std::string name;
  bool bound;
};

// A template because the seams differ in type: anything that converts explicitly to bool will do,
// including the plain bools of the two Comm rows.
template <class F>
Slot S(std::string name, const F& f) {
  return {std::move(name), static_cast<bool>(f)};
}

// Reads the hooks as they are at the moment of the call, so call it after WireProgram. The list is
// kept by hand: a new hook goes unchecked until it gets a row here. The Terminal row tests
// has_value() first, so an absent driver gives false instead of dereferencing an empty optional.
std::vector<Slot> EverySlot() {
  const DisplaySources& d = DisplaySourceHooks();
  const InputHooks& k = KeyReaderHooks();
  const QvTextHooks& t = PromptFileHooks();
  const VisitHooks& v = StartupHooks();
  const SysopHooks& c = SysopConsoleHooks();
  return {
      S("StdOut.OutputPath", StdOut().OutputPath),
      S("StdOut.NoScreen", StdOut().NoScreen),
      S("Logs.SystemLog", LogHooks().SystemLog),
      S("Display.GetText", d.GetText),
      S("Display.ConnectString", d.ConnectString),
      S("Display.CallerIdString", d.CallerIdString),
      S("Display.YNDefString", d.YNDefString),
      S("Display.QvContinue", d.QvContinue),
      S("Display.UserSec", d.UserSec),
      S("Display.AllowAtLogoff", d.AllowAtLogoff),
      S("Display.DisallowPrevious", d.DisallowPrevious),
      S("Display.PartName", d.PartName),
      S("PromptFile.LangPathProc", t.LangPathProc),
      S("PromptFile.DumpPromptProc", t.DumpPromptProc),
      S("PromptFile.DisplayPathProc", t.DisplayPathProc),
      S("KeyReader.IsSysopFunc", k.IsSysopFunc),
      S("KeyReader.RefreshSysopWindow", k.RefreshSysopWindow),
      S("KeyReader.RedrawSysopWindow", k.RedrawSysopWindow),
      S("KeyReader.ToggleCaptureFile", k.ToggleCaptureFile),
      S("KeyReader.ReadUserPages", k.ReadUserPages),
      S("KeyReader.SwitchSecProfile", k.SwitchSecProfile),
      S("KeyReader.CallerWaitSource", k.CallerWaitSource),
      S("StatusWindow.LastDispFile", StatusWindowHooks().LastDispFile),
      S("Startup.AsyncClose", v.AsyncClose),
      S("Startup.ToggleCaptureFile", v.ToggleCaptureFile),
      S("Startup.BTSetVariableRecBuffer", v.BTSetVariableRecBuffer),
      S("Startup.EncryptUserPassword", v.EncryptUserPassword),
      S("Startup.CancelMessage", v.CancelMessage),
      S("SysopConsole.CloseAllFiles", c.CloseAllFiles),
      S("SysopConsole.OpenAllFiles", c.OpenAllFiles),
      S("SysopConsole.QvSavePort", c.QvSavePort),
      S("SysopConsole.QvRestorePort", c.QvRestorePort),
      S("Comm.ModemDriver", Comm().Modem.has_value()),
      S("Comm.ModemDriver.Terminal", Comm().Modem.has_value() && Comm().Modem->Terminal != nullptr),
  };
}

// The hooks and the program state outlive a single test, so both are cleared before and after each
// one.
class WiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    // Needed besides the reset, which leaves hooks bound, as the second test demands; without it,
    // bindings from an earlier test could hide a seam that WireProgram misses.
    UnbindProgramSeams();
  }
  void TearDown() override {
    ResetProgramState();
    UnbindProgramSeams();
  }
};

TEST_F(WiringTest, EverySlotIsBoundButTheListedOnes) {
  WireProgram();
  for (const Slot& slot : EverySlot()) {
    SCOPED_TRACE(slot.name);
    // Checks both directions: Display.ConnectString is listed, so contains() is true and `bound`
    // must be false; a listed slot that becomes bound fails too. EXPECT lets one run report every
    // wrong slot.
    EXPECT_EQ(slot.bound, !kDeliberatelyEmpty.contains(slot.name));
  }
}

TEST_F(WiringTest, AStateResetLeavesTheSeamsBound) {
  WireProgram();
  // Only the state is reset here, without UnbindProgramSeams, so the hooks must come through
  // untouched.
  ResetProgramState();
  for (const Slot& slot : EverySlot()) {
    // The registered driver is part of the caller-operations state.
    if (slot.name.starts_with("Comm.ModemDriver")) continue;
    SCOPED_TRACE(slot.name);
    EXPECT_EQ(slot.bound, !kDeliberatelyEmpty.contains(slot.name));
  }
}

}  // namespace
}  // namespace qv
