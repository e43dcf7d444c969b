// The sysop subsystem's program-wide state: the status window's, the
// function keys', the chat's and the DOS shell's. Reached only through
// Sysop(); zero at program start and after Reset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "records/qvtype_basic.h"
#include "sysop/status_window.h"

namespace qv {

struct SysopKeysState {
  bool ProcessSysop = false;  // a sysop function runs: no second one starts
  // The capture file that could not be opened, noted once in the error log
  // (the 10-second refresh would otherwise note it again and again); empty
  // once a capture has opened or the switch went off.
  std::string CaptureRefused;
};

// One chat (sysop_chat.h). The shared screen keeps both people's line in
// UsrLine; the split screen keeps the sysop's in SysLine.
struct ChatState {
  std::string SysLine, UsrLine;  // at most 75 characters each
  int SysLn = 2, UsrLn = 12;     // the split screen's current row of each region
  int SysCol = 0, UsrCol = 0;    // line lengths, taken at each new character
  bool SplitScreen = false;
  bool Chatting = false;
  bool FromSysop = false;         // the last character came from the local keyboard
  bool LastCharFromUser = false;  // the caller's colour is in force
  bool LastWasCr = false;         // a line feed right after a carriage return is dropped
  bool ChatFileOpen = false;
  std::unique_ptr<platform::File> ChatFile;  // LCHAT.<node>, appended to
  DateTimeRec StartTime{};                   // when the chat began
  TSysWindow SaveWindow = swNoWindow;        // the window style before the chat
};

struct ShellState {
  bool UserConnected = false;  // a modem caller was connected when the shell started
  std::string ShortCommand;    // the status screen's command: "DOS SHELL" or the command
};

struct SysopState {
  SysWinState Window;  // status_window.h
  SysopKeysState Keys;
  ChatState Chat;
  ShellState Shell;

  void Reset() {
    Window.Reset();
    Keys = SysopKeysState{};
    Chat = ChatState{};
    Shell = ShellState{};
  }
};

SysopState& Sysop();

}  // namespace qv
