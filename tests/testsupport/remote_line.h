// A remote caller's line for tests: a complete table of communication
// operations over a script of incoming characters, recording everything
// sent and every buffer flush and hang-up. Install() puts it in force as
// a whole; the line is online until DropDtr or a test says otherwise.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "comm/caller_ops.h"

namespace qv::test {

struct RemoteLine {
  std::deque<char> incoming;        // characters the caller has typed, in order
  std::string sent;                 // everything sent to the caller
  std::vector<std::string> events;  // "ClearBuffer:O", "LetBufferDrain", "DropDtr" ...
  bool online = true;

  void Type(std::string_view s) { incoming.insert(incoming.end(), s.begin(), s.end()); }

  static RemoteLine& Get() {
    static RemoteLine line;
    return line;
  }
  // A fresh line, installed as the table in force.
  static RemoteLine& Install() {
    Get() = RemoteLine{};
    InstallCommOperations(Operations());
    return Get();
  }

  static CommOperations Operations() {
    CommOperations o;
    o.CharIn = [] {
      auto& in = Get().incoming;
      if (in.empty()) return '\0';
      const char c = in.front();
      in.pop_front();
      return c;
    };
    o.CharWaiting = [](char& ch) {
      if (Get().incoming.empty()) return false;
      ch = Get().incoming.front();
      return true;
    };
    o.CommPressed = [] { return !Get().incoming.empty(); };
    o.Connected = [] { return Get().online; };
    o.DteSpeed = [] { return std::int32_t{38400}; };
    o.GetString = [] { return std::string(); };
    o.Is8Bits = [] { return true; };
    o.Online = [] { return Get().online; };
    o.PhoneIsRinging = [] { return false; };
    o.AsyncWrite = [](std::string_view t) { Get().sent += t; };
    o.ChangeTo7Bits = [] {};
    o.ChangeTo8Bits = [] {};
    o.CharOut = [](char c) { Get().sent += c; };
    o.ClearBuffer = [](char w) { Get().events.push_back(std::string("ClearBuffer:") + w); };
    o.ClearPort = [] {};
    o.DropDtr = [](bool) {
      Get().events.push_back("DropDtr");
      Get().online = false;
    };
    o.LetBufferDrain = [](bool) { Get().events.push_back("LetBufferDrain"); };
    o.SendModem = [](std::string_view) {};
    o.SentToModem = [](std::string_view, std::uint16_t, bool) { return true; };
    o.SetCommSpeed = [](std::int32_t) {};
    o.StartAnsiTest = [] {};
    o.TestForAnsi = [] {};
    o.ToggleDtr = [](bool) {};
    o.UseProtBuffer = [] {};
    o.UseSmallBuffer = [] {};
    return o;
  }
};

}  // namespace qv::test
