// The output path with the display services on top, as the display
// initialisation wires them: paging after every line feed, @-variables
// expanded, the stopped state honoured. The caller is remote on a scripted
// line (RemoteLine), the sysop's console is in memory, the clock is fake
// (day 45000 = 17 March 2023, 12:00:00) and language prompts come from a
// small table; a prompt not in the table reads "<n>".
#pragma once

#include <map>
#include <string>

#include "comm/caller_ops.h"
#include "output/at_variables.h"
#include "output/display_services_state.h"
#include "output/output_fixture.h"
#include "output/paging.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_memory.h"
#include "testsupport/remote_line.h"
#include "records/visit_state.h"
#include "output/output_state.h"

namespace qv::test {

class DisplayFixture : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    ResetVisitState();
    Out().Display.Reset();
    Comm().Reset();
    line = &RemoteLine::Install();
    previous_console_ = platform::SetConsole(&console);
    previous_clock_ = platform::SetClock(&clock);

    OutputState& o = Out();
    o.Hooks.PostLineFeedProc = ProcessLFHook;
    o.Hooks.GetAtCodeProc = ProcessAtCodes;
    o.Hooks.DisplayStoppedProc = [] { return Out().Display.DisplayStopped; };
    o.Rip.RipResetPage = ResetPage;

    DisplaySourceHooks().GetText = [this](std::uint16_t n) {
      const auto it = prompts.find(n);
      return it != prompts.end() ? it->second : "<" + std::to_string(n) + ">";
    };
    Visit().MqConfig.DateFormat = "mm/dd/yy";
    Visit().MqConfig.TimeFormat = "hh:mm";
    ResetPage();  // as start-up does: 0 lines per page, never paused
  }
  void TearDown() override {
    platform::SetClock(previous_clock_);
    platform::SetConsole(previous_console_);
    Comm().Reset();
    Out().Display.Reset();
    ResetVisitState();
    OutputFixture::TearDown();
  }

  // One write statement through the standard output.
  static void Say(std::string_view s) { Write(Out().Stream.Output, s); }

  std::map<std::uint16_t, std::string> prompts = {
      {1, "@0B@"}, {8, "More? "}, {9, "More (no stop)? "}, {1396, "Left: @SUB1@"}, {1397, "Bye!"}};
  platform::MemoryConsole console;
  platform::FakeClock clock{45000, 12 * 3600};
  RemoteLine* line = nullptr;

 private:
  platform::Console* previous_console_ = nullptr;
  platform::Clock* previous_clock_ = nullptr;
};

}  // namespace qv::test
