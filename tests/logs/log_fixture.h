// A fixed world for the log and error-report tests: an in-memory disk with
// the BBS home C:\BBS\, node 3, the clock at 14:05:09 on 7 March 1995, an
// empty environment, an in-memory console, and the output path, prompt file
// and visit at program start.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/prompt_file.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_memory.h"
#include "platform/dates.h"
#include "platform/memory_file_system.h"
#include "platform/process.h"
#include "records/visit_state.h"

namespace qv::test {

class LogFixture : public ::testing::Test {
 protected:
  LogFixture()
      : clock(platform::DMYtoDate(7, 3, 1995), platform::HMStoTime(14, 5, 9)),
        fs_scope(mem),
        clock_scope(clock),
        env_scope(env),
        console_scope(con) {
    ResetVisitState();
    Out().Reset();
    Out().Display.Reset();
    Out().Prompts.Reset();
    mem.MakeDirs("C:\\BBS");
    Visit().HomePath = "C:\\BBS\\";
    Visit().MqConfig.NodeId = 3;
  }
  ~LogFixture() override {
    Out().Prompts.Reset();
    Out().Reset();
    Out().Display.Reset();
    ResetVisitState();
  }

  std::string FileText(std::string_view path) { return mem.ReadText(path); }
  // A printer that collects its lines in C:\PRN.TXT, switched on.
  void AttachPrinter() {
    mem.WriteAll("C:\\PRN.TXT", std::string_view());
    env.Set("QVPRINTER", "C:\\PRN.TXT");
    Visit().NInfo.nFlags |= niLptr;
  }
  // Every row of the console, trailing blanks removed, joined by "|".
  std::string ScreenText() {
    std::string s;
    for (int row = 1; row <= con.ScreenRows(); ++row) {
      const std::string r = con.RowTextTrimmed(row);
      if (!r.empty()) s += (s.empty() ? "" : "|") + r;
    }
    return s;
  }

  platform::MemoryFileSystem mem;
  platform::FakeClock clock;
  platform::FakeEnvironment env;
  platform::MemoryConsole con;

 private:
  platform::ScopedFs fs_scope;
  platform::ScopedClock clock_scope;
  platform::ScopedEnvironment env_scope;
  platform::ScopedConsole console_scope;
};

}  // namespace qv::test
