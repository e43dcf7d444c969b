// A remote caller on a fake line for the key reader, the field editor and
// the prompted reads: the communication table is a test double whose
// characters arrive at moments of a fake clock, everything sent to the
// caller is recorded with the moment it left, and the display is set up as
// start-up sets it up. The sysop's keyboard is an in-memory console.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comm/caller_ops.h"
#include "comm/caller_ops_local.h"
#include "records/flags.h"
#include "input/command_stack.h"
#include "input/key_reader.h"
#include "input/prompted_reads.h"
#include "output/colour_codes.h"
#include "output/display_setup.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "platform/clock.h"
#include "platform/console_memory.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"
#include "input/input_state.h"

namespace qv::test {

// The caller's line.
struct FakeLine {
  struct Due {
    std::int64_t at_ms;
    char ch;
  };
  struct Sent {
    std::int64_t at_ms;
    std::string bytes;
  };
  std::deque<Due> in;
  std::vector<Sent> out;
  bool online = true;
  // Things that happen elsewhere while the door waits (another node
  // rewriting a record), run when the wait's time has passed them.
  std::vector<std::pair<std::int64_t, std::function<void()>>> events;

  std::string SentText() const {
    std::string s;
    for (const Sent& piece : out) s += piece.bytes;
    return s;
  }
  // When the first piece containing `text` left; -1 when none did.
  std::int64_t SentAt(std::string_view text) const {
    std::string s;
    for (const Sent& piece : out) {
      s += piece.bytes;
      if (s.find(text) != std::string::npos) return piece.at_ms;
    }
    return -1;
  }
};

inline FakeLine& Line() {
  static FakeLine line;
  return line;
}

inline std::int64_t NowMs() { return platform::CurrentClock().MonotonicMs(); }

inline bool DueChar() { return !Line().in.empty() && Line().in.front().at_ms <= NowMs(); }
inline char FakeCharIn() {
  if (!DueChar()) return 0;
  const char c = Line().in.front().ch;
  Line().in.pop_front();
  return c;
}
inline bool FakeCharWaiting(char& Ch) {
  if (!DueChar()) return false;
  Ch = Line().in.front().ch;
  return true;
}
inline bool FakeCommPressed() { return DueChar(); }
inline bool FakeOnline() { return Line().online; }
inline void FakeAsyncWrite(std::string_view Txt) { Line().out.push_back({NowMs(), std::string(Txt)}); }
inline void FakeCharOut(char Ch) { FakeAsyncWrite(std::string(1, Ch)); }
inline void FakeDropDtr(bool) { Line().online = false; }

// What the wait sees of the line: ready when a character is due. Events due
// by now run first.
inline bool LineReady() {
  auto& events = Line().events;
  for (auto it = events.begin(); it != events.end();) {
    if (it->first <= NowMs()) {
      auto fn = std::move(it->second);
      it = events.erase(it);
      fn();
    } else {
      ++it;
    }
  }
  return DueChar();
}

// The full SGR sequence a colour code becomes for an ANSI caller.
inline std::string Sgr(std::uint8_t attr) { return FullAnsiColor(attr); }

class InputFixture : public ::testing::Test {
 protected:
  // The texts of the prompt file, by number.
  std::map<std::uint16_t, std::string> prompts = {
      {1, "@0B@"},
      {2, "@1F@"},
      {3, "@07@"},
      {4, "[ ]"},
      {5, "Yes"},
      {6, "No"},
      {7, "Wrong entry"},
      {8, "More (C,N,S)? "},
      {9, "More (C,N)? "},
      {12, "Out of range"},
      {13, "Press Enter"},
      {17, "Inactivity warning"},
      {18, "Inactive, bye"},
      {19, "Two minutes left"},
      {20, "Time expired"},
      {1396, "Minutes left"},
      {1397, "Thanks for calling"},
  };

  void SetUp() override {
    ResetVisitState();
    Out().Reset();
    Out().Display.Reset();
    Comm().Reset();
    Input().Keys.Reset();
    Input().Commands.Reset();
    Input().PromptRead.Reset();
    Data().NodeInfo.Reset();
    Line() = FakeLine{};

    CommOperations ops = LocalOperations();
    ops.CharIn = FakeCharIn;
    ops.CharWaiting = FakeCharWaiting;
    ops.CommPressed = FakeCommPressed;
    ops.Online = FakeOnline;
    ops.AsyncWrite = FakeAsyncWrite;
    ops.CharOut = FakeCharOut;
    ops.DropDtr = FakeDropDtr;
    ASSERT_TRUE(InstallCommOperations(ops));
    KeyReaderHooks() = InputHooks{};  // what a test bound (a sysop key rule) ends with it
    KeyReaderHooks().CallerWaitSource = [] { return platform::WaitSource{-1, LineReady}; };

    VisitState& v = Visit();
    v.LangInfo.YesChar = 'Y';
    v.LangInfo.NoChar = 'N';
    v.User.ScreenDisplay = sdColor;
    v.User.SecLevel = "NORMAL";
    v.NInfo.Security = "NORMAL";
    v.NInfo.NodeStatus = nsLoggedIn;
    v.NInfo.nFlags = niScreenWrite;
    v.NInfo.TimeCalled = {clock.Today(), clock.SecondsSinceMidnight()};
    v.NInfo.TimeOff = {static_cast<std::uint16_t>(clock.Today() + 1), 12 * 3600};

    DisplaySourceHooks().GetText = [this](std::uint16_t n) {
      const auto it = prompts.find(n);
      return it == prompts.end() ? std::string() : it->second;
    };
    InitDisplayScreen();
    ResetPage();
    SetAnsi(true);
    Line().out.clear();
    start_ms = NowMs();
  }

  void TearDown() override {
    Out().Reset();
    Out().Display.Reset();
    Comm().Reset();
    Input().Keys.Reset();
    Data().NodeInfo.Reset();
  }

  static void SetAnsi(bool ansi) {
    Out().Display.AnsiEnable = ansi;
    Out().Stream.AtColorAction = ansi ? acDisplay : acStrip;
  }
  // Characters from the caller, arriving at once or `after_ms` from now.
  static void Type(std::string_view s, std::int64_t after_ms = 0) {
    for (char c : s) Line().in.push_back({NowMs() + after_ms, c});
  }
  static std::string Sent() { return Line().SentText(); }
  static void ClearSent() { Line().out.clear(); }
  // Seconds from the start of the test until `text` was sent; -1 if never.
  double SentAfterSecs(std::string_view text) const {
    const std::int64_t at = Line().SentAt(text);
    return at < 0 ? -1.0 : (at - start_ms) / 1000.0;
  }

  platform::FakeClock clock{45000, 12 * 3600};
  platform::ScopedClock scoped_clock{clock};
  platform::MemoryConsole console;
  platform::ScopedConsole scoped_console{console};
  std::int64_t start_ms = 0;
};

}  // namespace qv::test
