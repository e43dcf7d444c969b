// A remote caller on a fake line for the input layer's fuzz targets: the
// caller's bytes arrive at moments of a fake clock, everything sent to the
// caller is kept, and the display is set up as start-up sets it up for an
// ANSI colour caller. When the door waits and nothing more is due, the
// caller hangs up, so every entry point returns (a lost caller ends every
// wait) and no run waits out an inactivity limit.
//
// One FakeCaller lives per fuzz input; its constructor resets every state
// the input layer touches, so no input sees what the one before it left.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "comm/caller_ops.h"
#include "comm/caller_ops_local.h"
#include "data/data_state.h"
#include "data/nodeinfo.h"
#include "input/command_stack.h"
#include "input/input_state.h"
#include "input/key_reader.h"
#include "output/display_services_sources.h"
#include "output/display_services_state.h"
#include "output/display_setup.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "platform/clock.h"
#include "platform/console_memory.h"
#include "records/flags.h"
#include "records/visit_state.h"

namespace qv::fuzz {

struct FakeLineState {
  struct Due {
    std::int64_t at_ms;
    char ch;
  };
  std::deque<Due> in;
  std::string out;
  bool online = true;
};

inline FakeLineState& TheLine() {
  static FakeLineState line;
  return line;
}

inline std::int64_t NowMs() { return platform::CurrentClock().MonotonicMs(); }
inline bool DueChar() { return !TheLine().in.empty() && TheLine().in.front().at_ms <= NowMs(); }

class FakeCaller {
 public:
  FakeCaller() {
    ResetVisitState();
    Out().Reset();
    Out().Display.Reset();
    Comm().Reset();
    Input().Keys.Reset();
    Input().Commands.Reset();
    Input().PromptRead.Reset();
    Input().DisplayFiles.Reset();
    Data().NodeInfo.Reset();
    TheLine() = FakeLineState{};

    CommOperations ops = LocalOperations();
    ops.CharIn = [] {
      if (!DueChar()) return '\0';
      const char c = TheLine().in.front().ch;
      TheLine().in.pop_front();
      return c;
    };
    ops.CharWaiting = [](char& ch) {
      if (!DueChar()) return false;
      ch = TheLine().in.front().ch;
      return true;
    };
    ops.CommPressed = [] { return DueChar(); };
    ops.Online = [] { return TheLine().online; };
    ops.AsyncWrite = [](std::string_view t) { TheLine().out += t; };
    ops.CharOut = [](char c) { TheLine().out += c; };
    ops.DropDtr = [](bool) { TheLine().online = false; };
    InstallCommOperations(ops);
    // Ready when a character is due; with nothing more to come the caller
    // has gone.
    KeyReaderHooks().CallerWaitSource = [] {
      return platform::WaitSource{-1, [] {
                                    if (TheLine().in.empty()) TheLine().online = false;
                                    return DueChar() || !TheLine().online;
                                  }};
    };

    VisitState& v = Visit();
    v.LangInfo.YesChar = 'Y';
    v.LangInfo.NoChar = 'N';
    v.User.ScreenDisplay = sdColor;
    v.User.SecLevel = "NORMAL";
    v.NInfo.Security = "NORMAL";
    v.NInfo.NodeStatus = nsLoggedIn;
    v.NInfo.nFlags = niScreenWrite;
    v.NInfo.TimeCalled = {clock_.Today(), clock_.SecondsSinceMidnight()};
    v.NInfo.TimeOff = {static_cast<std::uint16_t>(clock_.Today() + 1), 12 * 3600};

    DisplaySourceHooks().GetText = [](std::uint16_t n) {
      static const std::map<std::uint16_t, std::string> kPrompts = {
          {1, "@0B@"}, {2, "@1F@"}, {3, "@07@"}, {4, "[ ]"}, {5, "Yes"}, {6, "No"},
          {7, "Wrong entry"}, {8, "More (C,N,S)? "}, {9, "More (C,N)? "}, {10, "More (C,N,P,S)? "},
          {11, "More (C,N,P)? "}, {12, "Out of range"}, {13, "Press Enter"}, {16, "No help"}};
      const auto it = kPrompts.find(n);
      return it == kPrompts.end() ? std::string() : it->second;
    };
    InitDisplayScreen();
    ResetPage();
    SetAnsi(true);
    TheLine().out.clear();
  }

  ~FakeCaller() {
    Out().Reset();
    Out().Display.Reset();
    Comm().Reset();
    Input().Keys.Reset();
    Input().DisplayFiles.Reset();
    Data().NodeInfo.Reset();
    KeyReaderHooks().CallerWaitSource = nullptr;
  }

  FakeCaller(const FakeCaller&) = delete;
  FakeCaller& operator=(const FakeCaller&) = delete;

  static void SetAnsi(bool ansi) {
    Out().Display.AnsiEnable = ansi;
    Out().Stream.AtColorAction = ansi ? acDisplay : acStrip;
  }
  // Bytes from the caller, due `after_ms` from now.
  static void Type(std::string_view s, std::int64_t after_ms = 0) {
    for (char c : s) TheLine().in.push_back({NowMs() + after_ms, c});
  }
  static const std::string& Sent() { return TheLine().out; }

 private:
  platform::FakeClock clock_{45000, 12 * 3600};
  platform::ScopedClock scoped_clock_{clock_};
  platform::MemoryConsole console_;
  platform::ScopedConsole scoped_console_{console_};
};

}  // namespace qv::fuzz
