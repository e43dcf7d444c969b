#include "sysop/sysop_chat.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "comm/caller_ops.h"
#include "data/nodeinfo.h"
#include "data/user_database.h"
#include "input/field_keys.h"
#include "input/key_reader.h"
#include "output/display_services.h"
#include "output/display_services_state.h"
#include "output/display_setup.h"
#include "output/local_view.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/prompt_numbers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/strings.h"
#include "records/flags.h"
#include "records/visit_state.h"
#include "support/timedate.h"
#include "sysop/dos_shell.h"
#include "sysop/security_upgrade.h"
#include "sysop/status_window.h"
#include "sysop/sysop_keys.h"
#include "sysop/sysop_state.h"

namespace qv {

namespace {

constexpr char kBackspace = 8, kTab = 9, kLineFeed = 10, kFormFeed = 12, kCr = 13, kEsc = 27, kDel = 127;
constexpr int kTabWidth = 7;
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kDividerWidth = 78;
constexpr unsigned char kShade = 176, kUp = 24, kDown = 25;
// How long the chat waits for a key before it looks at the line again (a
// carrier drop wakes no wait).
constexpr std::int32_t kChatPollMs = 1000;

ChatState& Chat() { return Sysop().Chat; }

void Put(std::string_view s) { Write(Out().Stream.Output, s); }
void NewScreenLine() { WriteLn(Out().Stream.Output); }

// Text the sysop alone sees: into the mirror, not to the caller.
void LocalOnly(std::string_view s) {
  UnHookSerialPort();
  Put(s);
  ReInitSerialPort();
}

void LogLine(std::string_view text) {
  ChatState& c = Chat();
  if (!c.ChatFileOpen) return;
  const std::string line = std::string(text) + "\r\n";
  c.ChatFile->Write(line.data(), line.size());
}

void OpenChatLog() {
  ChatState& c = Chat();
  platform::FileSystem& fs = platform::CurrentFs();
  const std::string name = "LCHAT." + std::to_string(Visit().MqConfig.NodeId);
  std::unique_ptr<platform::File> f;
  int err = fs.Exists(name) ? fs.Open(name, platform::kModeSharedReadWrite, f) : fs.Create(name, f);
  std::uint64_t size = 0;
  if (err == platform::kDosOk) err = f->Size(size);
  if (err == platform::kDosOk) err = f->Seek(size);
  c.ChatFileOpen = err == platform::kDosOk;
  c.ChatFile = c.ChatFileOpen ? std::move(f) : nullptr;
}

std::string Stamp() {
  return Visit().User.UserName.str() + " on " + ShortDate() + " at " + TimeStr();
}

std::string SysopsName() {
  std::string name;
  std::int32_t ref = 0;
  if (SysopName(name, ref) && !name.empty()) return name;
  return "SYSOP";
}

std::string Divider() {
  const std::string sysop = SysopsName(), caller = Visit().User.UserName.str();
  const int fill = std::max(0, 56 - static_cast<int>(sysop.size() + caller.size()));
  std::string d(9, static_cast<char>(kShade));
  d += static_cast<char>(kUp) + sysop + static_cast<char>(kUp);
  d += std::string(static_cast<std::size_t>(fill), static_cast<char>(kShade));
  d += static_cast<char>(kDown) + caller + static_cast<char>(kDown);
  d += std::string(9, static_cast<char>(kShade));
  if (d.size() > kDividerWidth) d.resize(kDividerWidth);
  return d;
}

bool SplitPossible() { return Out().Display.AnsiEnable || Visit().User.ScreenDisplay > sdNoColor; }

void ResetLines() {
  ChatState& c = Chat();
  c.SysLine.clear();
  c.UsrLine.clear();
  c.SysLn = kSysopFirstRow;
  c.UsrLn = kCallerFirstRow;
  c.LastCharFromUser = false;
}

void SetUpSplitScreen() {
  ClearWholeScreen();
  LocalOnly("@1F@" + platform::Center("[F6] = End Chat | <ALT>[F6] = No Split Screen      ", kHelpWidth));
  AnsiPosition(1, kDividerRow);
  Put("@0F@" + Divider());
  AnsiPosition(1, kSysopFirstRow);
  ResetLines();
}

void SetUpSharedScreen(bool explain) {
  ResetLines();
  WritePrompt(tfChatFromSysop);
  ClearWholeScreen();
  // The help lines only locally; their line ends to both screens, so that
  // both cursors go on from the same row.
  LocalOnly("@1F@" + platform::Center("[F6] = End Chat | <ALT>[F6] = Use ANSI Split Screen", kHelpWidth));
  NewScreenLine();
  if (explain) {
    LocalOnly("Remote user does not have ANSI support, unable to use split screen mode.");
    NewScreenLine();
  }
  Put("@0F@");
}

void SetUpScreen(bool explain) {
  if (Chat().SplitScreen) {
    SetUpSplitScreen();
  } else {
    SetUpSharedScreen(explain);
  }
}

// --- the lines --------------------------------------------------------------

// The caller's DEL is Backspace as the field editor takes it.
bool IsBackspace(char ch) {
  return ch == kBackspace || (ch == kDel && !Chat().FromSysop && DelIsBackspace());
}

// A line full at kChatLineMax: the last word goes to the next line; a line
// without a blank goes whole.
void WordWrap(std::string& line, const std::function<void()>& new_line) {
  const std::size_t blank = line.rfind(' ');
  if (blank == std::string::npos) {
    LogLine(line);
    line.clear();
    new_line();
    return;
  }
  const std::string rest = line.substr(blank + 1);
  LogLine(line.substr(0, blank + 1));
  Put(std::string(rest.size(), '\b') + std::string(rest.size(), ' '));
  new_line();
  if (!rest.empty()) WriteShowAt(rest);
  line = rest;
}

// One character into a line: backspace, end of line, tab, or text.
void LineChar(char ch, std::string& line, const std::function<void()>& new_line) {
  if (IsBackspace(ch)) {
    if (!line.empty()) {
      Put("\b \b");
      line.pop_back();
    }
    return;
  }
  if (ch == kCr) {
    LogLine(line);
    line.clear();
    new_line();
    return;
  }
  if (ch == kTab) {
    do {
      line += ' ';
      Put(" ");
    } while (line.size() < kChatTabLimit && line.size() % kTabWidth != 0);
  } else if (line.size() < kChatLineMax) {
    line += ch;
    WriteShowAt(std::string(1, ch));
  }
  if (line.size() >= kChatLineMax) WordWrap(line, new_line);
}

// The shared screen: one line for both, the colour switched when the other
// one types.
void SharedChat(char ch) {
  ChatState& c = Chat();
  if (c.FromSysop && c.LastCharFromUser) {
    WritePrompt(tfLineChatSysop);
    c.LastCharFromUser = false;
  } else if (!c.FromSysop && !c.LastCharFromUser) {
    WritePrompt(tfLineChatUser);
    c.LastCharFromUser = true;
  }
  LineChar(ch, c.UsrLine, NewScreenLine);
}

// The split screen: a new line is the next row of the region, cyclically,
// with the two rows from there cleared.
void NextRegionRow(int& row, int first, int last) {
  const auto next = [first, last](int r) { return r >= last ? first : r + 1; };
  row = next(row);
  AnsiClrEol(static_cast<std::uint8_t>(row));
  AnsiClrEol(static_cast<std::uint8_t>(next(row)));
  AnsiPosition(1, static_cast<std::uint8_t>(row));
}

void SysopSplitChat(char ch) {
  ChatState& c = Chat();
  if (c.LastCharFromUser) {
    AnsiPosition(static_cast<std::uint8_t>(c.SysCol + 1), static_cast<std::uint8_t>(c.SysLn));
    WritePrompt(tfChatFromSysop);
    c.LastCharFromUser = false;
  }
  LineChar(ch, c.SysLine, [&c] { NextRegionRow(c.SysLn, kSysopFirstRow, kSysopLastRow); });
}

void CallerSplitChat(char ch) {
  ChatState& c = Chat();
  if (!c.LastCharFromUser) {
    AnsiPosition(static_cast<std::uint8_t>(c.UsrCol + 1), static_cast<std::uint8_t>(c.UsrLn));
    WritePrompt(tfChatFromUser);
    c.LastCharFromUser = true;
  }
  LineChar(ch, c.UsrLine, [&c] { NextRegionRow(c.UsrLn, kCallerFirstRow, kCallerLastRow); });
}

// --- the keys ---------------------------------------------------------------

void SwitchScreens() {
  ChatState& c = Chat();
  // A caller without ANSI would get the split screen's cursor moves as text.
  if (!c.SplitScreen && !SplitPossible()) return;
  c.SplitScreen = !c.SplitScreen;
  SetUpScreen(false);
}

struct ChatKey {
  std::uint8_t scan;
  std::function<void()> run;
};

const std::array<ChatKey, 15>& ChatKeys() {
  static const std::array<ChatKey, 15> keys{{
      {platform::kScanF1, [] { ToggleNodeInfo(niSysopNext); }},
      {kScanAltS, [] { ToggleNodeInfo(niSysopNext); }},
      {platform::kScanF1 + 1, [] { ToggleNodeInfo(niKybd); }},
      {platform::kScanF1 + 2, [] { ToggleNodeInfo(niLptr); }},
      {platform::kScanF1 + 3, [] { ToggleNodeInfo(niPage); }},
      {platform::kScanF1 + 4, [] { ToggleNodeInfo(niBell); }},
      {platform::kScanF1 + 5, [] { Chat().Chatting = false; }},
      {platform::kScanF1 + 6, [] { ChangeTime(1); }},
      {platform::kScanF1 + 7, [] { ChangeTime(0); }},
      {platform::kScanF1 + 8,
       [] {
         UpgradeSecurity();
         UpdateSysopWindow();
       }},
      {platform::kScanF1 + 9, [] { ToggleNodeInfo(niBringDown); }},
      {kScanAltX, [] { ToggleNodeInfo(niBringDown); }},
      {kScanAltL, [] { ToggleNodeInfo(niLocalNext); }},
      {kScanAltD, [] { Invoke(""); }},
      {kScanAltF6, SwitchScreens},
  }};
  return keys;
}

void ChatSysopKey(std::uint8_t scan) {
  if (scan == kScanAltMinus) {
    if (CheckConsoleAccess(kChatSecurityCheckTitle)) SayBye(loSysopForce);
    return;
  }
  for (const ChatKey& k : ChatKeys()) {
    if (k.scan != scan) continue;
    if (CheckConsoleAccess(kChatSecurityCheckTitle)) k.run();
    return;
  }
}

// The next character of the chat, the local keyboard first; false when the
// chat ended or the caller is gone.
bool NextChatChar(char& ch) {
  ChatState& c = Chat();
  platform::Console& con = platform::CurrentConsole();
  int empty_wakeups = 0;
  while (c.Chatting && Online()) {
    bool got = false;
    if (con.KeyPressed()) {
      const platform::KeyWord key = con.ReadKeyWord();
      if (platform::IsExtendedKey(key)) {
        ChatSysopKey(platform::KeyScan(key));
        empty_wakeups = 0;
        continue;
      }
      if (key != platform::kNoKey) {
        ch = static_cast<char>(platform::KeyChar(key));
        c.FromSysop = true;
        got = true;
      }
    } else if (CommPressed()) {
      ch = CharIn();
      c.FromSysop = false;
      got = true;
    }
    if (got) {
      empty_wakeups = 0;
      // Enter as CR LF is one line end.
      const bool after_cr = c.LastWasCr;
      c.LastWasCr = ch == kCr;
      if (ch == kLineFeed) {
        if (after_cr) continue;
        ch = kCr;
        c.LastWasCr = true;
      }
      if (ch == kEsc || ch == kFormFeed) continue;
      return true;
    }
    // A source that stays ready without giving anything would make this a
    // spin: after a few such wake-ups the wait sleeps a tick instead.
    // Nothing waits: the sysop sees what was typed before the wait begins.
    UpdateScreen();
    platform::Clock& clock = platform::CurrentClock();
    if (empty_wakeups >= 3) {
      clock.SleepMs(55);
      empty_wakeups = 0;
      continue;
    }
    std::array<platform::WaitSource, 2> sources{con.KeyWaitSource()};
    std::size_t n = 1;
    if (const auto& caller = KeyReaderHooks().CallerWaitSource) sources[n++] = caller();
    if (clock.WaitReadable(std::span(sources.data(), n), kChatPollMs) == platform::WaitResult::kReady) {
      ++empty_wakeups;
    }
  }
  return false;
}

}  // namespace

void ChangeTime(std::uint8_t Flag) { UpdateTime(Flag == 1); }

void ToggleNodeInfo(std::int32_t Flag) {
  UpdateNInfo([Flag](TNodeInfo& n) { n.nFlags ^= Flag; });
  UpdateSysopWindow();
}

void AnsiClrEol(std::uint8_t Row) { Put("\x1b[" + std::to_string(Row) + ";1f\x1b[K"); }

void LocalChat() {
  ChatState& c = Chat();
  c = ChatState{};
  gfFlagOn(gfTimeCheckOff);
  SetDateTime(c.StartTime);
  UpdateNInfo([&c](TNodeInfo& n) {
    c.SaveWindow = n.SysWindow;
    n.SysWindow = swOrigWindow;
  });
  InitSysopWindow();
  UpdateSysopWindow();
  Put("@0F@");

  // Every key is the chat's: line feeds neither pause nor look for a stop
  // key, which would take the next character typed.
  DisplayState& d = Out().Display;
  const bool check_stop = d.DispCheckStop;
  d.DispCheckStop = false;

  c.Chatting = true;
  const bool prefer_split = mqFlagSet(mqPreferredChatMode);
  c.SplitScreen = prefer_split && SplitPossible();
  SetUpScreen(prefer_split);

  OpenChatLog();
  LogLine(std::string(79, '-'));
  LogLine("Entered chat with " + Stamp());

  char ch = 0;
  while (c.Chatting && Online()) {
    d.TempNonStop = true;
    c.SysCol = static_cast<int>(c.SysLine.size());
    c.UsrCol = static_cast<int>(c.UsrLine.size());
    if (!NextChatChar(ch)) break;
    if (!c.SplitScreen) {
      SharedChat(ch);
    } else if (c.FromSysop) {
      SysopSplitChat(ch);
    } else {
      CallerSplitChat(ch);
    }
    if (ch == kCr) UpdateSysopWindow();
  }

  if (!c.UsrLine.empty()) LogLine(c.UsrLine);
  if (c.SplitScreen && !c.SysLine.empty()) LogLine(c.SysLine);
  LogLine("Exited chat with " + Stamp());
  c.ChatFile.reset();
  c.ChatFileOpen = false;

  const std::int32_t refund = static_cast<std::int32_t>(MinutesPassed(c.StartTime)) * 60;
  UpdateNInfo([&c, refund](TNodeInfo& n) {
    n.SysWindow = c.SaveWindow;
    DateTimeRec later{};
    platform::IncDateTime(n.TimeOff, later, 0, refund);
    n.TimeOff = later;
  });
  InitSysopWindow();
  UpdateSysopWindow();
  ClearWholeScreen();
  d.DispCheckStop = check_stop;
  gfClearFlag(gfTimeCheckOff);
  c.Chatting = false;
}

}  // namespace qv
