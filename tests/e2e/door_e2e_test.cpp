// The real fennick on a real terminal, in installations built by qvtool demo:
// the caller types at the address dialogue as on the node's own keyboard, and
// afterwards the hand-off files are compared byte for byte with what the BBS
// left. A sent message changes REZIVEZO.DAT only in FidoFrom and FidoTo
// (bytes 274 to 289) and USERREC.BIN only in NetMailBalance (666, 4 bytes);
// shutdown rewrites SYSINFO.DAT lines 6, 10, 16 and 19 and copies the rest.
#include <gtest/gtest.h>
#include <signal.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_programs.h"
#include "e2e/line_session.h"
#include "e2e/tmux_session.h"
#include "platform/dates.h"
#include "testsupport/temp_dir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;

const std::string kBigNodelist = std::string(QV_TEST_DATA_DIR) + "/nodelists/NODELIST.122";

// The dialogue's prompts as the demo's English prompt file words them.
constexpr const char* kAddressPrompt =
    "Address, or [Z]ones [R]egions [N]odes [S]ysop [H]elp [Q]uit,\n"
    "Enter sends:";
constexpr const char* kZoneQuestion = "Zone number (Enter keeps the current zone):";
constexpr const char* kNetQuestion = "Net number (Enter keeps the current net):";
constexpr const char* kNodeQuestion = "Node, or node.point (Enter keeps the current node): [           ]";
constexpr const char* kSysopQuestion = "Name of the sysop to look for: [               ]";
constexpr const char* kCorrectBoard = "Is this the system you want (y/N)?";
constexpr const char* kMorePrompt = "More: [C]ontinue, [N]onstop, [S]top?";
constexpr const char* kPressEnter = "Press [Enter] to continue:";
constexpr const char* kStartMenu =
    "Zone : 1           North Demo Land\n"
    "Net  : 0           North Demo Land\n"
    "Node : 0           North Demo Land\n";

// File layouts the BBS shares with the door.
constexpr std::size_t kMsgHeaderSize = 348;
constexpr std::size_t kFidoFromOffset = 274;  // then FidoTo at 282, 8 bytes each
constexpr std::size_t kUserRecSize = 733;
constexpr std::size_t kNetMailBalanceOffset = 666;
constexpr std::size_t kNodeInfoRecSize = 241;  // NODEINFO.DAT: the system record, then nodes 0 to 250
constexpr std::size_t kTimeOffOffset = 142;    // DateTimeRec: day number u16, seconds s32

struct Address {
  std::uint16_t zone, net, node, point;
};

void PutU16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void PutS32(Bytes& b, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(u >> (8 * i));
}

void PutAddress(Bytes& b, std::size_t at, const Address& a) {
  PutU16(b, at, a.zone);
  PutU16(b, at + 2, a.net);
  PutU16(b, at + 4, a.node);
  PutU16(b, at + 6, a.point);
}

std::string ReadText(const fs::path& p) {
  const Bytes b = ReadBytes(p);
  return std::string(b.begin(), b.end());
}

// Offsets where two files differ, for failure messages.
std::string Differences(const Bytes& a, const Bytes& b) {
  std::ostringstream out;
  if (a.size() != b.size()) out << "sizes " << a.size() << " and " << b.size() << "; ";
  int shown = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()) && shown < 16; ++i) {
    if (a[i] != b[i]) {
      out << "@" << i << ":" << int(a[i]) << "->" << int(b[i]) << " ";
      ++shown;
    }
  }
  return out.str();
}

// The lines of a DOS text file; false when a line does not end in CR LF.
bool DosLines(const std::string& text, std::vector<std::string>& lines) {
  lines.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return true;
}

// The last `count` lines the caller's text reaches, the last one being the
// line above the sysop's status window, without the empty rows in between.
// They hold the prompt the door is waiting at.
std::string CallerLines(const std::string& screen, std::size_t count) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(" Name  ", 0) == 0) break;
    lines.push_back(l);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  const std::size_t first = lines.size() - std::min(count, lines.size());
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) out += (i > first ? "\n" : "") + lines[i];
  return out;
}

// The three selection lines of the last address menu on the screen.
std::string Selection(const std::string& screen) {
  const std::size_t at = screen.rfind("Zone : ");
  if (at == std::string::npos) return "";
  std::size_t end = at;
  for (int i = 0; i < 3 && end != std::string::npos; ++i) end = screen.find('\n', end + 1);
  return end == std::string::npos ? screen.substr(at) : screen.substr(at, end + 1 - at);
}

::testing::AssertionResult AtPrompt(TmuxSession& s, const std::string& line,
                                    std::chrono::milliseconds wait = 30s) {
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const std::string screen = s.Screen();
    const auto rows = static_cast<std::size_t>(1 + std::count(line.begin(), line.end(), '\n'));
    if (CallerLines(screen, rows) == line) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= end || s.Ended()) {
      return ::testing::AssertionFailure() << "not waiting at \"" << line << "\"; the screen:\n"
                                           << s.Screen(true);
    }
    std::this_thread::sleep_for(50ms);
  }
}

::testing::AssertionResult Shows(TmuxSession& s, const std::string& text,
                                 std::chrono::milliseconds wait = 30s) {
  if (s.WaitForScreen(text, wait)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" not on the screen:\n" << s.Screen(true);
}

::testing::AssertionResult EndsWith(TmuxSession& s, int code, std::chrono::milliseconds wait = 60s) {
  const std::optional<int> status = s.WaitForExit(wait);
  if (!status) return ::testing::AssertionFailure() << "fennick did not end; the screen:\n" << s.Screen(true);
  if (*status != code) {
    return ::testing::AssertionFailure()
           << "fennick ended with " << *status << ", not " << code << "; the screen:\n"
           << s.Screen(true);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult WasShown(TmuxSession& s, const std::string& text) {
  // The transcript is fed by tmux a moment behind the screen.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!s.TranscriptHas(text)) {
    if (std::chrono::steady_clock::now() >= end) {
      return ::testing::AssertionFailure() << "\"" << text << "\" was never written; the transcript:\n"
                                           << s.Transcript();
    }
    std::this_thread::sleep_for(50ms);
  }
  return ::testing::AssertionSuccess();
}

// What the BBS left in one node's work directory before the door ran.
struct NodeFiles {
  fs::path dir;
  Bytes rez, user, sysinfo;
};

struct DoorRun {
  std::optional<fs::path> cwd{};  // default: node 1's work directory
  std::vector<std::string> args{};
  std::vector<std::pair<std::string, std::string>> env{};
  std::optional<fs::path> stdout_file{};
  bool alternate_screen = true;
};

class DoorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = tmp_.path() / "bbs";
    ASSERT_TRUE(fs::exists(kFennick)) << kFennick;
    ASSERT_TRUE(fs::exists(kQvtool)) << kQvtool;
  }

  fs::path NodeDir(int node) const { return home_ / "QVWORK" / ("NODE" + std::to_string(node)); }

  // Builds the demo installation: the caller on node 1 with `credit`. The
  // dialogue's tests type whole lines: the caller answers without hot keys
  // and does not page (the demo's own caller does both).
  void BuildDemo(int credit = 500, const std::string& source = kDemoSources) {
    std::string out;
    ASSERT_EQ(RunProgram({kQvtool, "demo", home_.string(), "--source", source, "--credit",
                          std::to_string(credit), "--no-hot-keys", "--page-length", "0"},
                         &out),
              0)
        << out;
  }

  // Replaces the demo nodelist by the big one, every destination at 10.
  void CompileBigNodelist() {
    std::string out;
    ASSERT_EQ(RunProgram({kQvtool, "nodelist", "compile", kBigNodelist, "--out", home_.string(),
                          "--default-cost", "10"},
                         &out),
              0)
        << out;
  }

  // Gives node `node` the same visit as node 1: its hand-off files and its
  // NODEINFO.DAT record.
  void CopyVisitToNode(int node) {
    fs::create_directories(NodeDir(node));
    for (const char* f : {"REZIVEZO.DAT", "USERREC.BIN", "SYSINFO.DAT", "NMAIL.BBS"})
      fs::copy_file(NodeDir(1) / f, NodeDir(node) / f, fs::copy_options::overwrite_existing);
    Bytes info = ReadBytes(home_ / "NODEINFO.DAT");
    ASSERT_GE(info.size(), kNodeInfoRecSize * (node + 2));
    std::copy_n(info.begin() + kNodeInfoRecSize * 2, kNodeInfoRecSize,
                info.begin() + kNodeInfoRecSize * (node + 1));
    WriteBytes(home_ / "NODEINFO.DAT", info);
  }

  // A moment `seconds` from now.
  static platform::DateTimeRec FromNow(std::int32_t seconds) {
    const platform::DateTimeRec now{platform::Today(), platform::CurrentTime()};
    platform::DateTimeRec t{};
    platform::IncDateTime(now, t, 0, seconds);
    return t;
  }

  // Sets the caller's log-off time in `node`'s NODEINFO.DAT record, in place:
  // a running door keeps the file open, so it must not be replaced.
  void SetTimeOff(int node, const platform::DateTimeRec& off) {
    Bytes rec(6);
    PutU16(rec, 0, off.D);
    PutS32(rec, 2, off.T);
    std::fstream f(home_ / "NODEINFO.DAT", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(kNodeInfoRecSize * (node + 1) + kTimeOffOffset));
    f.write(reinterpret_cast<const char*>(rec.data()), 6);
    ASSERT_TRUE(f.good());
  }

  // Makes node 1's visit a remote one: the modem profile names a port and
  // SYSINFO.DAT a speed. The door is then started with QVSTDIO=1, so that
  // the terminal is the caller's (and QVCONSOLE=none: no sysop screen).
  void MakeRemoteVisit() {
    const fs::path config = home_ / "ZAVEVADI.DAT";
    std::string json;
    ASSERT_EQ(RunProgram({kQvtool, "rec", "dump", "config", config.string()}, &json), 0) << json;
    const std::string local_port = "\"CommPort\": 0,";
    const std::size_t at = json.find(local_port);
    ASSERT_NE(at, std::string::npos) << json;
    json.replace(at, local_port.size(), "\"CommPort\": 1,");
    const fs::path edited = tmp_.path() / "remote-config.json";
    WriteBytes(edited, Bytes(json.begin(), json.end()));
    std::string out;
    ASSERT_EQ(RunProgram({kQvtool, "rec", "build", "config", edited.string(), config.string()}, &out), 0) << out;
    std::vector<std::string> lines;
    ASSERT_TRUE(DosLines(ReadText(NodeDir(1) / "SYSINFO.DAT"), lines));
    ASSERT_GE(lines.size(), 2u);
    lines[1] = "38400";  // line 2: the caller's speed, not LOCAL
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    WriteBytes(NodeDir(1) / "SYSINFO.DAT", Bytes(text.begin(), text.end()));
  }

  // Rebuilds the installation's prompt file from the demo's English prompts
  // with prompt `number` worded `text`.
  void BuildPromptFile(int number, const std::string& text) {
    const std::string source = ReadText(kDemoSources + "/prompts/ENGLISH.TXT");
    std::istringstream in(source);
    std::string edited;
    bool found = false;
    for (std::string l; std::getline(in, l);) {
      if (l.rfind(std::to_string(number) + " ", 0) == 0) {
        l = std::to_string(number) + " \"" + text + "\"";
        found = true;
      }
      edited += l + "\n";
    }
    ASSERT_TRUE(found) << number;
    const fs::path file = tmp_.path() / "ENGLISH.TXT";
    WriteBytes(file, Bytes(edited.begin(), edited.end()));
    std::string out;
    ASSERT_EQ(RunProgram({kQvtool, "prompts", "build", file.string(), (home_ / "QUORVEL.PRM").string(), "--rip",
                          kDemoSources + "/prompts/ENGLISH.RIP"},
                         &out),
              0)
        << out;
  }

  NodeFiles Snapshot(int node = 1) const {
    const fs::path d = NodeDir(node);
    return {d, ReadBytes(d / "REZIVEZO.DAT"), ReadBytes(d / "USERREC.BIN"), ReadBytes(d / "SYSINFO.DAT")};
  }

  std::unique_ptr<TmuxSession> StartDoor(const DoorRun& run = {}) {
    TerminalProgram p;
    p.cwd = run.cwd.value_or(NodeDir(1));
    p.program = kFennick;
    p.args = run.args;
    p.unset_env = {"QVNODEID", "QVMDM",    "QVPORTID",  "QVBASEID",  "QVIRQID",  "QVNODELIST",
                   "QVFADDR",  "QVPROMPT", "QVPRINTER", "QVPWTABLE", "QVCONSOLE"};
    p.env = {{"QVDRIVES", "C=" + home_.string()}};
    p.env.insert(p.env.end(), run.env.begin(), run.env.end());
    p.stdout_file = run.stdout_file;
    p.alternate_screen = run.alternate_screen;
    // A directory of its own per terminal: a new server never meets the
    // socket of one just killed.
    const fs::path dir = tmp_.path() / ("terminal" + std::to_string(++terminals_));
    fs::create_directories(dir);
    return std::make_unique<TmuxSession>(dir, p);
  }

  // SYSINFO.DAT as shutdown hands it back: lines 6, 10, 16 and 19 rewritten
  // (minutes, "N", the type-ahead left, the new-files mark as read), every
  // other line as the BBS wrote it.
  static void ExpectSysInfoHandedBack(const NodeFiles& before, const std::string& line6 = "45",
                                      const std::string& line16 = "") {
    std::vector<std::string> was, now;
    ASSERT_TRUE(DosLines(std::string(before.sysinfo.begin(), before.sysinfo.end()), was));
    ASSERT_TRUE(DosLines(ReadText(before.dir / "SYSINFO.DAT"), now)) << "a line without CR LF";
    ASSERT_EQ(now.size(), was.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
      const int line = static_cast<int>(i) + 1;
      switch (line) {
        case 6:
          EXPECT_EQ(now[i], line6) << "line 6";
          break;
        case 10:
          EXPECT_EQ(now[i], "N") << "line 10";
          break;
        case 16:
          EXPECT_EQ(now[i], line16) << "line 16";
          break;
        default:  // line 19 is read and written in the same pictures
          EXPECT_EQ(now[i], was[i]) << "line " << line;
      }
    }
  }

  // The message went to `to` from `from` and the caller has `balance` left.
  static void ExpectSent(const NodeFiles& before, const Address& to, const Address& from,
                         std::int32_t balance, const std::string& line16 = "") {
    Bytes rez = before.rez;
    ASSERT_EQ(rez.size(), kMsgHeaderSize);
    PutAddress(rez, kFidoFromOffset, from);
    PutAddress(rez, kFidoFromOffset + 8, to);
    const Bytes rez_now = ReadBytes(before.dir / "REZIVEZO.DAT");
    EXPECT_TRUE(rez_now == rez) << "REZIVEZO.DAT: " << Differences(rez, rez_now);

    Bytes user = before.user;
    ASSERT_EQ(user.size(), kUserRecSize);
    PutS32(user, kNetMailBalanceOffset, balance);
    const Bytes user_now = ReadBytes(before.dir / "USERREC.BIN");
    EXPECT_TRUE(user_now == user) << "USERREC.BIN: " << Differences(user, user_now);
    ExpectSysInfoHandedBack(before, "45", line16);
  }

  // The message is cancelled (REZIVEZO.DAT gone), the balance unchanged, and
  // the visit handed back all the same.
  static void ExpectCancelled(const NodeFiles& before) {
    EXPECT_FALSE(fs::exists(before.dir / "REZIVEZO.DAT"));
    const Bytes user_now = ReadBytes(before.dir / "USERREC.BIN");
    EXPECT_TRUE(user_now == before.user) << "USERREC.BIN: " << Differences(before.user, user_now);
    ExpectSysInfoHandedBack(before);
  }

  // Nothing of the visit was touched: the door ended before shutdown.
  static void ExpectUntouched(const NodeFiles& before) {
    const Bytes rez = ReadBytes(before.dir / "REZIVEZO.DAT"), user = ReadBytes(before.dir / "USERREC.BIN"),
                sysinfo = ReadBytes(before.dir / "SYSINFO.DAT");
    EXPECT_TRUE(rez == before.rez) << "REZIVEZO.DAT: " << Differences(before.rez, rez);
    EXPECT_TRUE(user == before.user) << "USERREC.BIN: " << Differences(before.user, user);
    EXPECT_TRUE(sysinfo == before.sysinfo) << "SYSINFO.DAT: " << Differences(before.sysinfo, sysinfo);
  }

  TempDir tmp_;
  fs::path home_;
  int terminals_ = 0;
};

constexpr Address kNoOrigin{0, 0, 0, 0};

// --- the address prompt -----------------------------------------------------

TEST_F(DoorE2E, EnterOrAConfirmsZoneOneAtItsCost) {
  for (const char* answer : {"", "a"}) {
    SCOPED_TRACE(std::string("answer \"") + answer + "\"");
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    const NodeFiles before = Snapshot();
    auto door = StartDoor();
    ASSERT_TRUE(door->started()) << door->error();
    ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
    EXPECT_EQ(Selection(door->Screen()), kStartMenu);
    door->TypeLine(answer);
    ASSERT_TRUE(EndsWith(*door, 0));
    ExpectSent(before, {1, 0, 0, 0}, kNoOrigin, 500 - 50);  // zone 1 costs 50
  }
}

TEST_F(DoorE2E, TypedAddressIsSentAtItsCost) {
  struct Case {
    const char* typed;
    Address to;
    std::int32_t balance;
    const char* qvfaddr;  // the origin address
    Address from;
  };
  const Case cases[] = {
      {"1:100/1", {1, 100, 1, 0}, 500 - 25, "1:100/6", {1, 100, 6, 0}},  // net 1:100
      {"1:100/2", {1, 100, 2, 0}, 500, "1:100/6.2", {1, 100, 6, 2}},     // a node of its own at 0
      {"2:234/5.1", {2, 234, 5, 1}, 500 - 75, "234/5", {0, 234, 5, 0}},  // a point costs its node
      {"2:234/6", {2, 234, 6, 0}, 0, "1:1O0/6", kNoOrigin},              // unpublished at 500: all of it
      {"200/", {1, 200, 0, 0}, 500 - 50, "", kNoOrigin},                 // net 200, current node 0
      {"3:50/1", {3, 50, 1, 0}, 500 - 300, "3:50/1", {3, 50, 1, 0}},     // zone 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    const NodeFiles before = Snapshot();
    auto door = StartDoor({.env = {{"QVFADDR", c.qvfaddr}}});
    ASSERT_TRUE(door->started()) << door->error();
    ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
    door->TypeLine(c.typed);
    ASSERT_TRUE(EndsWith(*door, 0));
    ExpectSent(before, c.to, c.from, c.balance);
  }
}

TEST_F(DoorE2E, RefusedInputsShowNothingAndKeepTheSelection) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  // Malformed, unknown (1:0/99), a command letter with more, a lone digit, a
  // key without a command. Short enough not to wrap behind the prompt.
  for (const char* typed : {"5.1", "2:", "2:5", "1 0", "/5", "12.3", "99", "Z1", "7", "X"}) {
    SCOPED_TRACE(typed);
    door->TypeLine(typed);
    // The echo, then at once the same menu again: no message in between.
    ASSERT_TRUE(Shows(*door, std::string("sends: ") + typed + "\n\n" + kStartMenu + "\n" + kAddressPrompt));
    ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  }
  door->TypeLine("");
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectSent(before, {1, 0, 0, 0}, kNoOrigin, 450);
}

TEST_F(DoorE2E, ShortFormNamesANodeOfTheCurrentNet) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("R");
  ASSERT_TRUE(AtPrompt(*door, kNetQuestion));
  door->TypeLine("100");
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  EXPECT_EQ(Selection(door->Screen()),
            "Zone : 1           North Demo Land\n"
            "Net  : 100         Metro Net\n"
            "Node : 0           North Demo Land\n");  // only the net's line is refreshed
  door->TypeLine("1");                                // one character is a command, and a digit has none
  ASSERT_TRUE(Shows(*door, "sends: 1\n\nZone : 1 "));
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("01");  // node 1 of the current net
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectSent(before, {1, 100, 1, 0}, kNoOrigin, 475);
}

// The field editor's cursor keys, at the keyboard of the node and from a
// caller's terminal (whose keys arrive as escape sequences): what the screen
// shows is where the message goes. Also behind a prompt of an installation's
// own that leaves no room for the field on its row: the field then starts on
// the next line.
TEST_F(DoorE2E, EditedAddressIsTheOneOnTheScreen) {
  // 74 columns; the field would begin in column 75.
  const std::string long_prompt = "Address, or [Z]ones [R]egions [N]odes [S]ysop [H]elp [Q]uit, Enter sends:";
  for (const bool remote : {false, true}) {
    for (const bool own_prompt : {false, true}) {
      SCOPED_TRACE(std::string(remote ? "remote caller" : "local caller") +
                   (own_prompt ? ", a long prompt" : ", the English prompt"));
      TempDir fresh;
      home_ = fresh.path() / "bbs";
      ASSERT_NO_FATAL_FAILURE(BuildDemo());
      if (remote) {
        ASSERT_NO_FATAL_FAILURE(MakeRemoteVisit());
      }
      if (own_prompt) {
        ASSERT_NO_FATAL_FAILURE(BuildPromptFile(1077, "@0E@" + long_prompt + " "));
      }
      const std::string prompt = own_prompt ? long_prompt : kAddressPrompt;
      const std::string field_at = own_prompt ? long_prompt + "\n" : "Enter sends: ";
      const NodeFiles before = Snapshot();
      DoorRun run;
      if (remote) run.env = {{"QVSTDIO", "1"}, {"QVCONSOLE", "none"}};
      auto door = StartDoor(run);
      ASSERT_TRUE(door->started()) << door->error();
      ASSERT_TRUE(AtPrompt(*door, prompt));
      door->Type("1:100/1");
      for (int i = 0; i < 5; ++i) door->Key("Left");
      door->Type("2");
      ASSERT_TRUE(AtPrompt(*door, field_at + "1:200/1", 10s));
      door->Key("Home");
      door->Key("DC");  // Delete
      ASSERT_TRUE(AtPrompt(*door, field_at + ":200/1", 10s));
      door->Key("IC");  // Insert
      door->Type("1");
      door->Key("End");
      door->Type("x");   // behind the text, where End put the cursor
      door->Key("C-h");  // Backspace (a terminal's Backspace key may send DEL: Delete)
      ASSERT_TRUE(AtPrompt(*door, field_at + "1:200/1", 10s));
      door->Key("Enter");
      ASSERT_TRUE(EndsWith(*door, 0));
      ExpectSent(before, {1, 200, 1, 0}, kNoOrigin, 500 - 50);  // zone 1 costs 50
    }
  }
}

TEST_F(DoorE2E, TypeAheadAnswersThePromptAndTheRestGoesBack) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  {
    std::vector<std::string> lines;
    ASSERT_TRUE(DosLines(ReadText(NodeDir(1) / "SYSINFO.DAT"), lines));
    ASSERT_GE(lines.size(), 16u);
    lines[15] = "100/1 MORE";  // line 16: what the caller typed ahead on the BBS
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    WriteBytes(NodeDir(1) / "SYSINFO.DAT", Bytes(text.begin(), text.end()));
  }
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(EndsWith(*door, 0));  // nothing typed here
  ExpectSent(before, {1, 100, 1, 0}, kNoOrigin, 475, "MORE ");
}

// --- listings ---------------------------------------------------------------

TEST_F(DoorE2E, ZoneNetAndNodeListingsSelectTheAddress) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));

  door->TypeLine("Z");
  ASSERT_TRUE(AtPrompt(*door, kZoneQuestion));
  EXPECT_TRUE(Shows(*door,
                    "Zones in the nodelist:\n\n"
                    "1     North Demo Land                Harbor City\n"
                    "2     Demo Europa                    Old Town\n"
                    "3     Demo Pacifica                  Bay City\n\n" +
                        std::string(kZoneQuestion)));
  door->TypeLine("9");
  ASSERT_TRUE(
      Shows(*door, "current zone): 9\nThat zone is not in the nodelist.\n\n" + std::string(kStartMenu)));
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("Z");
  ASSERT_TRUE(AtPrompt(*door, kZoneQuestion));
  door->TypeLine("2");
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  EXPECT_EQ(Selection(door->Screen()),
            "Zone : 2           Demo Europa\n"
            "Net  : 0           North Demo Land\n"
            "Node : 0           North Demo Land\n");

  door->TypeLine("R");
  ASSERT_TRUE(AtPrompt(*door, kNetQuestion));
  EXPECT_TRUE(Shows(*door,
                    "Nets and regions of zone 2:\n\n"
                    "Net    2     Demo Europa                    Old Town\n"
                    "Region 24    Demo Region 24                 River City\n"
                    "Net    234   River Net                      River City\n"
                    "Net    235   Hill Net                       Hill Town\n\n" +
                        std::string(kNetQuestion)));
  door->TypeLine("100");  // a net of zone 1, not of zone 2
  ASSERT_TRUE(Shows(*door, "current net): 100\nThat net is not in this zone.\n"));
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("R");
  ASSERT_TRUE(AtPrompt(*door, kNetQuestion));
  door->TypeLine("234");
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  EXPECT_EQ(Selection(door->Screen()),
            "Zone : 2           Demo Europa\n"
            "Net  : 234         River Net\n"
            "Node : 0           North Demo Land\n");

  // Node entries: a node without a point, a point without a node and an
  // inner blank are refused; 5.3 names point 3 of node 5.
  for (const char* bad : {"5.", ".5", "12 3", "7"}) {
    SCOPED_TRACE(bad);
    door->TypeLine("N");
    ASSERT_TRUE(AtPrompt(*door, kNodeQuestion));
    EXPECT_TRUE(Shows(*door,
                      "Nodes of net 2:234:\n\n"
                      "0      River Net                      River City\n"
                      "5      The Riverside                  River City\n"
                      "6      Quiet Waters                   River City\n"
                      "100    River Hub                      River City\n\n" +
                          std::string(kNodeQuestion)));
    door->TypeLine(bad);
    std::string field = bad;
    field.resize(11, ' ');
    ASSERT_TRUE(Shows(*door, "[" + field + "]\nThat node is not in this net.\n"));
    ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  }
  door->TypeLine("N");
  ASSERT_TRUE(AtPrompt(*door, kNodeQuestion));
  door->TypeLine("5.3");
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  EXPECT_EQ(Selection(door->Screen()),
            "Zone : 2           Demo Europa\n"
            "Net  : 234         River Net\n"
            "Node : 5.3         The Riverside\n");
  door->TypeLine("100");  // another node of the net: the point stays
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectSent(before, {2, 234, 100, 3}, kNoOrigin, 500 - 75);
}

TEST_F(DoorE2E, LongNetListingPausesContinuesAndStops) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  ASSERT_NO_FATAL_FAILURE(CompileBigNodelist());
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("R");
  ASSERT_TRUE(AtPrompt(*door, kMorePrompt));
  EXPECT_TRUE(Shows(*door, "Nets and regions of zone 1:\n\nNet    1     North America"));
  EXPECT_TRUE(
      Shows(*door, "Net    120   Michigan MetroNets             Lansing MI\n" + std::string(kMorePrompt)));
  door->TypeLine("C");
  ASSERT_TRUE(
      Shows(*door, "Net    229   Toronto and GTA                Toronto ON\n" + std::string(kMorePrompt)));
  door->TypeLine("S");
  // Stopped: straight to the question, the rest of the list never shown.
  ASSERT_TRUE(AtPrompt(*door, kNetQuestion));
  EXPECT_TRUE(
      Shows(*door, "Net    229   Toronto and GTA                Toronto ON\n" + std::string(kNetQuestion)));
  door->TypeLine("3828");  // the zone's last net, beyond the stop
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  EXPECT_EQ(Selection(door->Screen()),
            "Zone : 1           North America\n"
            "Net  : 3828        Causeway North Net\n"
            "Node : 0           North America\n");
  door->TypeLine("");
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectSent(before, {1, 3828, 0, 0}, kNoOrigin, 490);
  // The net after the stop was never written (the transcript holds at least
  // the menu that came after it).
  ASSERT_TRUE(WasShown(*door, "Causeway North Net"));
  EXPECT_FALSE(door->TranscriptHas("Net    249   Lake Ontario Net"));
}

TEST_F(DoorE2E, LongNodeListingRunsNonstop) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  ASSERT_NO_FATAL_FAILURE(CompileBigNodelist());
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("Z");
  ASSERT_TRUE(AtPrompt(*door, kZoneQuestion));
  door->TypeLine("2");
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("R");
  ASSERT_TRUE(AtPrompt(*door, kMorePrompt));
  door->TypeLine("S");
  ASSERT_TRUE(AtPrompt(*door, kNetQuestion));
  door->TypeLine("5020");
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("N");
  ASSERT_TRUE(AtPrompt(*door, kMorePrompt));
  door->TypeLine("N");
  // 132 nodes without another pause (a second one would be waiting here),
  // the highest number last.
  ASSERT_TRUE(AtPrompt(*door, kNodeQuestion));
  EXPECT_TRUE(Shows(*door, "12000  Fluid                          Vidnoe\n\n" + std::string(kNodeQuestion)));
  door->TypeLine("12000");
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  EXPECT_EQ(Selection(door->Screen()),
            "Zone : 2           Eur (122)\n"
            "Net  : 5020        NET Moscow Russia (25/04/2014)\n"
            "Node : 12000       Fluid\n");
  door->TypeLine("");
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectSent(before, {2, 5020, 12000, 0}, kNoOrigin, 490);
}

// --- sysop search, help, quit -----------------------------------------------

TEST_F(DoorE2E, SysopSearchOffersEveryMatchInTurn) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));

  door->TypeLine("S");
  ASSERT_TRUE(AtPrompt(*door, kSysopQuestion));
  door->TypeLine("nobody");
  ASSERT_TRUE(Shows(*door, "No sysop named NOBODY is in the nodelist.\n\n" + std::string(kStartMenu)));
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));

  door->TypeLine("S");
  ASSERT_TRUE(AtPrompt(*door, kSysopQuestion));
  door->TypeLine("john smith");
  ASSERT_TRUE(AtPrompt(*door, kCorrectBoard));
  EXPECT_TRUE(Shows(*door, "Found: 1:11/5 - John Smith, Lakeside BBS                   Lake Town\n"));
  door->TypeLine("N");
  ASSERT_TRUE(Shows(*door, "Found: 1:100/2 - John Smith, The Quiet Corner               Harbor City\n" +
                               std::string(kCorrectBoard)));
  ASSERT_TRUE(AtPrompt(*door, kCorrectBoard));
  door->TypeLine("N");
  ASSERT_TRUE(Shows(*door, "Found: 2:234/6 - John Smith, Quiet Waters                   River City\n" +
                               std::string(kCorrectBoard)));
  ASSERT_TRUE(AtPrompt(*door, kCorrectBoard));
  door->TypeLine("Y");
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectSent(before, {2, 234, 6, 0}, kNoOrigin, 0);  // unpublished: 500, all of it
}

TEST_F(DoorE2E, SysopSearchDeclinedThroughTheLastMatchChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("S");
  ASSERT_TRUE(AtPrompt(*door, kSysopQuestion));
  door->TypeLine("JOHN SMITH");
  // The three John Smiths, then John Smithson, whose name holds the text too.
  for (const char* hit : {"1:11/5 - John Smith,", "1:100/2 - John Smith,", "2:234/6 - John Smith,",
                          "1:100/6 - John Smithson, An Exceptionally Long System Name BBSHarbor City"}) {
    SCOPED_TRACE(hit);
    ASSERT_TRUE(Shows(*door, std::string("Found: ") + hit));
    ASSERT_TRUE(AtPrompt(*door, kCorrectBoard));
    door->TypeLine("N");
  }
  ASSERT_TRUE(Shows(*door, "Long System Name BBSHarbor City"));
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  EXPECT_EQ(Selection(door->Screen()), kStartMenu);
  door->TypeLine("Q");
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectCancelled(before);
}

TEST_F(DoorE2E, HelpShowsNmailBbsThenQuitCancels) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  ASSERT_TRUE(fs::exists(NodeDir(1) / "NMAIL.BBS"));
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("H");
  ASSERT_TRUE(Shows(*door, "Sending netmail with Fennick\n"));
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  const std::string screen = door->Screen();
  EXPECT_NE(screen.find("  Q              quit: the message is not sent\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("is taken from your netmail credit.\n\n" + std::string(kStartMenu)),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("@0E@"), std::string::npos) << "colour codes shown as text:\n" << screen;
  door->TypeLine("Q");
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectCancelled(before);
}

TEST_F(DoorE2E, HelpWithoutNmailBbsSaysSoThenQuitCancels) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  fs::remove(NodeDir(1) / "NMAIL.BBS");
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("H");
  ASSERT_TRUE(AtPrompt(*door, kPressEnter));
  EXPECT_TRUE(Shows(*door, "sends: H\nSorry, there is no help for this yet.\n"));
  door->TypeLine("");
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("q");
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectCancelled(before);
}

// --- credit -----------------------------------------------------------------

TEST_F(DoorE2E, TooLittleCreditCancelsTheMessage) {
  struct Case {
    int credit;
    const char* typed;
  };
  // 25 against 10; a negative balance refuses even a destination at 0.
  for (const Case& c : {Case{10, "1:100/1"}, Case{24, "1:100/1"}, Case{-1, "1:100/2"}}) {
    SCOPED_TRACE(std::to_string(c.credit) + " " + c.typed);
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo(c.credit));
    const NodeFiles before = Snapshot();
    auto door = StartDoor();
    ASSERT_TRUE(door->started()) << door->error();
    ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
    door->TypeLine(c.typed);
    ASSERT_TRUE(AtPrompt(*door, kPressEnter));
    EXPECT_TRUE(Shows(*door, "You do not have enough credit to send a message there.\n"));
    door->TypeLine("");
    ASSERT_TRUE(EndsWith(*door, 0));
    ExpectCancelled(before);
  }
}

// --- the nodelist unavailable -------------------------------------------------

TEST_F(DoorE2E, NodelistThatCannotBeOpenedCancelsTheMessage) {
  struct Case {
    const char* removed;
    const char* logged;
  };
  for (const Case& c : {Case{"RURODOVU.DAT", "Unable to open nodelist database."},
                        Case{"NODELIST.001", "Unable to open nodelist file."}}) {
    SCOPED_TRACE(c.removed);
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    ASSERT_TRUE(fs::remove(home_ / c.removed));
    const NodeFiles before = Snapshot();
    auto door = StartDoor();
    ASSERT_TRUE(door->started()) << door->error();
    ASSERT_TRUE(AtPrompt(*door, kPressEnter));
    EXPECT_TRUE(Shows(*door, "Netmail cannot be sent at the moment. Please try again later.\n"));
    EXPECT_EQ(door->Screen().find("Zone : "), std::string::npos) << "the dialogue went on";
    door->TypeLine("");
    ASSERT_TRUE(EndsWith(*door, 0));
    ExpectCancelled(before);
    const std::string log = ReadText(home_ / "ERROR.LOG");
    EXPECT_NE(log.find("NON-FATAL error on node 1"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(" - Error   : ") + c.logged), std::string::npos) << log;
  }
}

// --- start-up failures and the command line --------------------------------

TEST_F(DoorE2E, MissingSysInfoTellsHowToGetHelpAndEndsWithOne) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const NodeFiles before = Snapshot();
  fs::remove(NodeDir(1) / "SYSINFO.DAT");
  // Started by hand on a terminal: the hint must be there when it is over.
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(EndsWith(*door, 1));
  // On the terminal afterwards, possibly scrolled into its history.
  EXPECT_NE(door->Screen(true).find("For help with fennick, type fennick /? on the command line."),
            std::string::npos)
      << door->Screen(true);
  EXPECT_FALSE(fs::exists(NodeDir(1) / "SYSINFO.DAT"));
  EXPECT_TRUE(ReadBytes(NodeDir(1) / "REZIVEZO.DAT") == before.rez);
  EXPECT_TRUE(ReadBytes(NodeDir(1) / "USERREC.BIN") == before.user);
}

TEST_F(DoorE2E, ShortUserRecordIsFatal) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  Bytes user = ReadBytes(NodeDir(1) / "USERREC.BIN");
  user.resize(kUserRecSize - 1);
  WriteBytes(NodeDir(1) / "USERREC.BIN", user);
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(EndsWith(*door, 1));
  EXPECT_TRUE(WasShown(*door, "Reading C:\\QVWORK\\NODE1\\USERREC.BIN"));
  ExpectUntouched(before);  // no shutdown on a fatal path
  const std::string log = ReadText(home_ / "ERROR.LOG");
  EXPECT_NE(log.find("FATAL ERROR on Node 1"), std::string::npos) << log;
  EXPECT_NE(log.find(" - Error: Reading C:\\QVWORK\\NODE1\\USERREC.BIN"), std::string::npos) << log;
}

constexpr const char* kHelpText =
    "\r\nFennick v4.00\r\nZeva Dizovav Evar\r\n\r\n"
    "Fennick must be run from the REZIVEZO.BAT file in order to operate\r\n";

TEST_F(DoorE2E, HelpOptionWritesTheHelpTextAndEndsWithZero) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const NodeFiles before = Snapshot();
  for (const char* option : {"/?", "-?", "??", "/??"}) {
    SCOPED_TRACE(option);
    const fs::path out = tmp_.path() / "stdout.txt";
    auto door = StartDoor({.args = {option}, .stdout_file = out});
    ASSERT_TRUE(door->started()) << door->error();
    ASSERT_TRUE(EndsWith(*door, 0));
    EXPECT_EQ(ReadText(out), kHelpText);
    ExpectUntouched(before);
  }
}

TEST_F(DoorE2E, HelpOptionIsReadableOnTheTerminalAfterwards) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  auto door = StartDoor({.args = {"/?"}});
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(EndsWith(*door, 0));
  // Typed at a shell on a terminal the local screen takes over: the help
  // must still be there, in order, once the terminal is the shell's again.
  EXPECT_TRUE(Shows(*door,
                    "Fennick v4.00\nZeva Dizovav Evar\n\n"
                    "Fennick must be run from the REZIVEZO.BAT file in order to operate\n",
                    5s));
}

TEST_F(DoorE2E, OtherOptionsAreIgnored) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const NodeFiles before = Snapshot();
  auto door = StartDoor({.args = {"/x", "?", "-"}});
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  door->TypeLine("Q");
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectCancelled(before);
}

// --- which node -------------------------------------------------------------

TEST_F(DoorE2E, NodeComesFromQvnodeidOrTheWorkDirectory) {
  struct Case {
    const char* where;  // "home" or a node directory
    std::optional<std::string> qvnodeid;
    int node;
  };
  const Case cases[] = {
      {"home", "2", 2},           {"home", "2   ", 2},  // trailing blanks ignored
      {"home", "000256", 2},                            // the first four characters: 0002
      {"NODE1", "2", 2},                                // the variable wins over the directory
      {"NODE2", std::nullopt, 2},                       // the directory's number
      {"home", std::nullopt, 1},                        // the configured node
      {"home", "251", 1},                               // out of range: the configured node
      {"home", "x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " QVNODEID=" + c.qvnodeid.value_or("(unset)"));
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    ASSERT_NO_FATAL_FAILURE(CopyVisitToNode(2));
    const NodeFiles used = Snapshot(c.node), other = Snapshot(c.node == 1 ? 2 : 1);
    DoorRun run;
    run.cwd = std::string(c.where) == "home" ? home_ : home_ / "QVWORK" / c.where;
    if (c.qvnodeid) run.env.push_back({"QVNODEID", *c.qvnodeid});
    auto door = StartDoor(run);
    ASSERT_TRUE(door->started()) << door->error();
    ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
    EXPECT_TRUE(Shows(*door, " Node  " + std::to_string(c.node) + "  Baud  Local"));
    door->TypeLine("Q");
    ASSERT_TRUE(EndsWith(*door, 0));
    ExpectCancelled(used);
    ExpectUntouched(other);
  }
}

TEST_F(DoorE2E, AutomaticNodeIsTakenAndGivenBack) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  ASSERT_NO_FATAL_FAILURE(CopyVisitToNode(2));
  Bytes pool(250, 0);
  pool[0] = 2;  // node 1 taken, not in the pool
  pool[1] = 1;  // node 2 free
  pool[2] = 1;
  pool[3] = 0x81;  // other bits are carried
  WriteBytes(home_ / "AUTONODE.DAT", pool);
  const NodeFiles node2 = Snapshot(2), node1 = Snapshot(1);
  auto door = StartDoor({.cwd = home_, .env = {{"QVNODEID", "A"}}});
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  EXPECT_TRUE(Shows(*door, " Node  2  Baud  Local"));
  Bytes taken = pool;
  taken[1] = 3;
  EXPECT_TRUE(ReadBytes(home_ / "AUTONODE.DAT") == taken) << "node 2 not marked in use";
  door->TypeLine("1:100/1");
  ASSERT_TRUE(EndsWith(*door, 0));
  ExpectSent(node2, {1, 100, 1, 0}, kNoOrigin, 475);
  ExpectUntouched(node1);
  EXPECT_TRUE(ReadBytes(home_ / "AUTONODE.DAT") == pool)
      << Differences(pool, ReadBytes(home_ / "AUTONODE.DAT"));
}

TEST_F(DoorE2E, NoFreeAutomaticNodeShowsItsScreenAndEndsWithZero) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const Bytes pool(250, 3);  // every pool node taken
  WriteBytes(home_ / "AUTONODE.DAT", pool);
  const NodeFiles node1 = Snapshot(1);
  auto door = StartDoor({.cwd = home_, .env = {{"QVNODEID", "a"}}});
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(Shows(*door, "All nodes are currently in use, please try again later"));
  EXPECT_TRUE(Shows(*door, " No nodes available "));
  door->Key("Enter");  // the screen waits for a key on the local keyboard
  ASSERT_TRUE(EndsWith(*door, 0));
  EXPECT_TRUE(ReadBytes(home_ / "AUTONODE.DAT") == pool)
      << Differences(pool, ReadBytes(home_ / "AUTONODE.DAT"));
  ExpectUntouched(node1);
}

// --- time -------------------------------------------------------------------

TEST_F(DoorE2E, TimeRunningOutEndsTheVisit) {
  // Gone a minute ago: the first key wait logs the caller off. A few seconds
  // left: the 10-second check does, with the prompt still waiting.
  for (const std::int32_t left_s : {-60, 3}) {
    SCOPED_TRACE(left_s);
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    ASSERT_NO_FATAL_FAILURE(SetTimeOff(1, FromNow(left_s)));
    const NodeFiles before = Snapshot();
    auto door = StartDoor();
    ASSERT_TRUE(door->started()) << door->error();
    ASSERT_TRUE(EndsWith(*door, 0));
    EXPECT_TRUE(WasShown(*door, "Your time for this call is up."));
    ExpectCancelled(before);
  }
}

TEST_F(DoorE2E, TimeTheSysopChangesDuringTheVisitGoesBackOnLineSix) {
  struct Case {
    std::int32_t moved_s;
    const char* line6;
  };
  for (const Case& c : {Case{600, "55"}, Case{-300, "40"}, Case{59, "45"}}) {
    SCOPED_TRACE(c.moved_s);
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    const platform::DateTimeRec off = FromNow(45 * 60);
    ASSERT_NO_FATAL_FAILURE(SetTimeOff(1, off));
    const NodeFiles before = Snapshot();
    auto door = StartDoor();
    ASSERT_TRUE(door->started()) << door->error();
    ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
    platform::DateTimeRec moved{};
    platform::IncDateTime(off, moved, 0, c.moved_s);
    ASSERT_NO_FATAL_FAILURE(SetTimeOff(1, moved));  // as the sysop's keys do
    door->TypeLine("Q");
    ASSERT_TRUE(EndsWith(*door, 0));
    EXPECT_FALSE(fs::exists(NodeDir(1) / "REZIVEZO.DAT"));
    ExpectSysInfoHandedBack(before, c.line6);
  }
}

// --- the door on a caller's line of its own ---------------------------------

// The visit as a BBS starts it for a remote caller on standard input and
// output: SYSINFO.DAT names a connect speed, QVPORTID a port, QVSTDIO the
// line.
class DoorLineE2E : public DoorE2E {
 protected:
  static constexpr const char* kLinePrompt = "Enter sends: ";

  void MakeRemote() {
    std::vector<std::string> lines;
    ASSERT_TRUE(DosLines(ReadText(NodeDir(1) / "SYSINFO.DAT"), lines));
    ASSERT_EQ(lines.at(1), "LOCAL");
    lines[1] = "38400";
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    WriteBytes(NodeDir(1) / "SYSINFO.DAT", Bytes(text.begin(), text.end()));
  }

  // Sets the sysop's printer switch (niLptr) in `node`'s NODEINFO.DAT record.
  void SwitchPrinterOn(int node) {
    constexpr std::size_t kNodeFlagsOffset = 154;
    Bytes info = ReadBytes(home_ / "NODEINFO.DAT");
    ASSERT_GE(info.size(), kNodeInfoRecSize * (node + 2));
    info[kNodeInfoRecSize * (node + 1) + kNodeFlagsOffset] |= 1;
    WriteBytes(home_ / "NODEINFO.DAT", info);
  }

  LineProgram OnLine(std::vector<std::pair<std::string, std::string>> env = {}) const {
    LineProgram p;
    p.cwd = NodeDir(1);
    p.program = kFennick;
    p.unset_env = {"QVNODEID", "QVMDM",    "QVPORTID",  "QVBASEID",    "QVIRQID",   "QVNODELIST",
                   "QVFADDR",  "QVPROMPT", "QVPRINTER", "QVPWTABLE",   "QVCONSOLE", "QVSOCKET",
                   "QVCOMDEV", "QVSTALL",  "QVCHARSET", "QVPAGELENGTH"};
    p.env = {{"QVDRIVES", "C=" + home_.string()}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    p.env.insert(p.env.end(), env.begin(), env.end());
    return p;
  }
  LineProgram RemoteOnLine(std::vector<std::pair<std::string, std::string>> env = {}) const {
    env.insert(env.begin(), {{"QVSTDIO", "1"}, {"QVPORTID", "1"}});
    return OnLine(env);
  }
};

::testing::AssertionResult EndsWith(LineSession& s, int code, std::chrono::milliseconds wait = 10s) {
  const std::optional<int> status = s.WaitForExit(wait);
  if (!status) {
    return ::testing::AssertionFailure() << "fennick did not end; it wrote:\n"
                                         << s.Output() << "\nand on standard error:\n"
                                         << s.ErrorOutput();
  }
  if (*status != code) {
    return ::testing::AssertionFailure()
           << "fennick ended with " << *status << ", not " << code << "; standard error:\n"
           << s.ErrorOutput();
  }
  return ::testing::AssertionSuccess();
}

// The BBS ending the door (SIGTERM), the caller's line hanging up (SIGHUP)
// and an interrupt from outside (SIGINT) all end the visit as a lost carrier
// does: the message is cancelled, the visit handed back, the log says why.
TEST_F(DoorLineE2E, SignalsEndTheVisitAsALostCarrierDoes) {
  struct Case {
    int sig;
    const char* name;
    bool auto_node = false;  // node 2 from AUTONODE.DAT, to be given back
    // Started under nohup and sent SIGHUP first: that one stays ignored.
    bool nohup = false;
  };
  for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}, Case{SIGINT, "SIGINT"},
                       Case{SIGTERM, "SIGTERM", true}, Case{SIGTERM, "SIGTERM", false, true}}) {
    SCOPED_TRACE(std::string(c.name) + (c.auto_node ? " on an automatic node" : "") +
                 (c.nohup ? " after an ignored SIGHUP" : ""));
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    ASSERT_NO_FATAL_FAILURE(MakeRemote());
    LineProgram p = RemoteOnLine();
    Bytes pool(250, 0);
    if (c.auto_node) {
      ASSERT_NO_FATAL_FAILURE(CopyVisitToNode(2));
      pool[1] = 1;  // node 2 free
      WriteBytes(home_ / "AUTONODE.DAT", pool);
      p.cwd = home_;
      p.env.push_back({"QVNODEID", "A"});
    }
    p.ignore_sighup = c.nohup;
    const int node = c.auto_node ? 2 : 1;
    const NodeFiles before = Snapshot(node);
    LineSession door(p);
    ASSERT_TRUE(door.started()) << door.error();
    ASSERT_TRUE(door.WaitForOutput(kLinePrompt)) << door.Output();
    // Had the SIGHUP been taken, it would be the one noted (the first).
    if (c.nohup) {
      ASSERT_TRUE(door.Signal(SIGHUP));
    }
    ASSERT_TRUE(door.Signal(c.sig));
    ASSERT_TRUE(EndsWith(door, 0));
    ExpectCancelled(before);
    const std::string log = ReadText(home_ / ("ACTIVITY." + std::to_string(node)));
    EXPECT_NE(log.find(std::string("Caller's line lost: ") + c.name + " received"), std::string::npos) << log;
    if (c.auto_node) {
      EXPECT_TRUE(ReadBytes(home_ / "AUTONODE.DAT") == pool) << "node 2 not given back";
    }
  }
}

// Closing the window of a local caller's terminal hangs the terminal up: the
// caller has gone, and the visit is handed back as after a lost carrier.
TEST_F(DoorE2E, ClosingTheLocalCallersTerminalCancelsTheMessage) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const NodeFiles before = Snapshot();
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(AtPrompt(*door, kAddressPrompt));
  const int pid = door->ProgramPid();
  ASSERT_GT(pid, 0);
  door->Close();
  // Its parent went with the terminal, so only its disappearance tells.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  ASSERT_NE(kill(pid, 0), 0) << "fennick still runs";
  ExpectCancelled(before);
  const std::string log = ReadText(home_ / "ACTIVITY.1");
  EXPECT_NE(log.find("Caller's line lost: SIGHUP received"), std::string::npos) << log;
}

// Started on a pty that is the caller's line and the controlling terminal
// both, the door has no sysop's screen: the caller sees the dialogue alone
// and every key is the caller's.
TEST_F(DoorLineE2E, PtyThatIsTheCallersLineIsNotTheSysopsConsole) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  ASSERT_NO_FATAL_FAILURE(MakeRemote());
  const NodeFiles before = Snapshot();
  LineProgram p = RemoteOnLine({{"TERM", "xterm"}});
  p.pty = true;
  LineSession door(p);
  ASSERT_TRUE(door.started()) << door.error();
  ASSERT_TRUE(door.WaitForOutput(kLinePrompt)) << door.Output();
  door.Type("1:100/1\r");
  ASSERT_TRUE(EndsWith(door, 0));
  ExpectSent(before, {1, 100, 1, 0}, kNoOrigin, 475);
  // Neither the terminal's alternate screen nor the sysop's status window.
  EXPECT_EQ(door.Output().find("\x1b[?1049h"), std::string::npos) << door.Output();
  EXPECT_EQ(door.Output().find("Baud"), std::string::npos) << door.Output();
}

// A caller whose terminal speaks UTF-8 (QVCHARSET=utf8) sends as any other;
// a value the door does not know, of either terminal setting, is refused,
// naming the valid ones.
TEST_F(DoorLineE2E, Utf8CallerSendsAndAnUnknownCharsetIsRefused) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  ASSERT_NO_FATAL_FAILURE(MakeRemote());
  const NodeFiles before = Snapshot();
  {
    LineSession door(RemoteOnLine({{"QVCHARSET", "utf8"}}));
    ASSERT_TRUE(door.started()) << door.error();
    ASSERT_TRUE(door.WaitForOutput(kLinePrompt)) << door.Output();
    door.Type("1:100/1\r");
    ASSERT_TRUE(EndsWith(door, 0));
    ExpectSent(before, {1, 100, 1, 0}, kNoOrigin, 475);
  }
  const struct {
    const char* variable;
    const char* value;
    const char* message;
  } refusals[] = {
      {"QVCHARSET", "latin1", "QVCHARSET environment variable: latin1 (valid: utf8, cp437, auto)"},
      {"QVPAGELENGTH", "24", "QVPAGELENGTH environment variable: 24 (valid: record, terminal)"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.variable);
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    ASSERT_NO_FATAL_FAILURE(MakeRemote());
    LineSession refused(RemoteOnLine({{r.variable, r.value}}));
    ASSERT_TRUE(refused.started()) << refused.error();
    ASSERT_TRUE(EndsWith(refused, 1));
    EXPECT_NE(refused.ErrorOutput().find(r.message), std::string::npos) << refused.ErrorOutput();
  }
}

// The caller's terminal for the probe: libvterm decoding UTF-8, whose
// answers to the door's requests go back on the line as a terminal's do.
class Utf8TerminalOnTheLine {
 public:
  Utf8TerminalOnTheLine() : vt_(vterm_new(25, 80), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(vt_.get(), &Utf8TerminalOnTheLine::Answer, this);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  // Plays the terminal until its screen shows `text`; false at the deadline.
  bool RunUntilShown(LineSession& door, const std::string& text, std::chrono::milliseconds wait = 15s) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      door.WaitForOutput("\x01never", 20ms);
      const std::string& out = door.Output();
      vterm_input_write(vt_.get(), out.data() + fed_, out.size() - fed_);
      fed_ = out.size();
      if (!answers_.empty()) {
        door.Type(answers_);
        answers_.clear();
      }
      if (Screen().find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The screen as UTF-8 text, one line per row, trailing blanks kept.
  std::string Screen() const {
    std::string s;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        AppendUtf8(s, cell.chars[0] != 0 ? cell.chars[0] : U' ');
      }
      s += '\n';
    }
    return s;
  }

 private:
  static void Answer(const char* s, std::size_t len, void* self) {
    static_cast<Utf8TerminalOnTheLine*>(self)->answers_.append(s, len);
  }
  static void AppendUtf8(std::string& s, std::uint32_t u) {
    if (u < 0x80) {
      s += static_cast<char>(u);
    } else if (u < 0x800) {
      s += static_cast<char>(0xC0 | u >> 6);
      s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | u >> 12);
      s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
      s += static_cast<char>(0x80 | (u & 0x3F));
    }
  }

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
  std::size_t fed_ = 0;
  std::string answers_;
};

// QVCHARSET=auto on a terminal that speaks UTF-8: the probe's answers turn
// the translation on, so the code page 437 line drawn before the address
// prompt arrives as UTF-8 and shows as itself; nothing of the probe stays
// on the screen, and the log says how the charset was chosen.
TEST_F(DoorLineE2E, AutoCharsetFindsAUtf8TerminalByItsAnswers) {
  // The demo's prompts with two double lines (CDh) before "Enter sends:".
  const fs::path source = tmp_.path() / "demo-source";
  fs::copy(kDemoSources, source, fs::copy_options::recursive);
  std::string prompts = ReadText(source / "prompts" / "ENGLISH.TXT");
  const std::size_t at = prompts.find("Enter sends: ");
  ASSERT_NE(at, std::string::npos);
  prompts.insert(at, "\\xCD\\xCD ");
  std::ofstream(source / "prompts" / "ENGLISH.TXT", std::ios::binary) << prompts;
  ASSERT_NO_FATAL_FAILURE(BuildDemo(500, source.string()));
  ASSERT_NO_FATAL_FAILURE(MakeRemote());
  const NodeFiles before = Snapshot();
  LineProgram p = RemoteOnLine({{"QVCHARSET", "auto"}, {"TERM", "xterm"}});
  p.pty = true;  // the caller's terminal on a pty, as a BBS starts a door on one
  LineSession door(p);
  ASSERT_TRUE(door.started()) << door.error();
  Utf8TerminalOnTheLine terminal;
  ASSERT_TRUE(terminal.RunUntilShown(door, "\xe2\x95\x90\xe2\x95\x90 Enter sends:")) << terminal.Screen();
  EXPECT_NE(door.Output().find("\x1b[6n\xc3\xa9\x1b[6n"), std::string::npos) << "the probe went out";
  EXPECT_EQ(terminal.Screen().find("\xc3\xa9"), std::string::npos) << "the probe's letter was wiped:\n"
                                                                   << terminal.Screen();
  EXPECT_EQ(door.Output().find("\xcd\xcd"), std::string::npos)
      << "code page 437 never reaches the caller raw";
  door.Type("1:100/1\r");
  ASSERT_TRUE(EndsWith(door, 0));
  ExpectSent(before, {1, 100, 1, 0}, kNoOrigin, 475);
  const std::string log = ReadText(home_ / "ACTIVITY.1");
  EXPECT_NE(log.find("Caller's charset: UTF-8 (the terminal's answer to the probe)"), std::string::npos)
      << log;
}

// A caller whose reader stopped reading (the output pipe full and nobody
// taking from it) is gone once the line has taken nothing for the stall
// limit, here one second: the visit ends as after a lost carrier.
TEST_F(DoorLineE2E, LineThatTakesNothingForTheStallLimitIsALostCaller) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  ASSERT_NO_FATAL_FAILURE(MakeRemote());
  const NodeFiles before = Snapshot();
  LineProgram p = RemoteOnLine({{"QVSTALL", "1"}});
  p.output_pipe_full = true;
  LineSession door(p);
  ASSERT_TRUE(door.started()) << door.error();
  ASSERT_TRUE(EndsWith(door, 0));
  ExpectCancelled(before);
  const std::string log = ReadText(home_ / "ERROR.LOG");
  EXPECT_NE(log.find("Node 1: Caller's line took nothing for 1 s: the caller is gone"), std::string::npos)
      << log;
}

// Without a terminal the words of a door that cannot start reach whoever
// started it: on standard output, or on standard error when standard output
// is the caller's line.
TEST_F(DoorLineE2E, StartUpTextsWithoutATerminalReachTheStarter) {
  enum class Fault { kNoSysInfo, kNoPort, kNodeOutOfRange, kShortUserRecord };
  struct Case {
    const char* what;
    Fault fault;
    std::vector<std::pair<std::string, std::string>> env;
    int code;
    std::string text;
    bool on_stderr;
  };
  const std::string help = "For help with fennick, type fennick /? on the command line.\r\n";
  const Case cases[] = {
      {"no SYSINFO.DAT", Fault::kNoSysInfo, {}, 1, help, false},
      {"no SYSINFO.DAT, the caller on stdio", Fault::kNoSysInfo, {{"QVSTDIO", "1"}}, 1, help, true},
      {"no port",
       Fault::kNoPort,
       {{"QVPORTID", "1"}, {"QVCOMDEV", "/nonexistent/ttyQV"}},
       0,
       "Unable to open communication port. Status = 2\r\n",
       false},
      {"node out of range",
       Fault::kNodeOutOfRange,
       {},
       0,
       "Invalid node number. Node number out of range.\r\n",
       false},
      {"a fatal error", Fault::kShortUserRecord, {}, 1, "Reading C:\\QVWORK\\NODE1\\USERREC.BIN\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    LineProgram p = OnLine(c.env);
    switch (c.fault) {
      case Fault::kNoSysInfo:
        fs::remove(NodeDir(1) / "SYSINFO.DAT");
        break;
      case Fault::kNoPort:
        ASSERT_NO_FATAL_FAILURE(MakeRemote());
        break;
      case Fault::kNodeOutOfRange: {
        constexpr std::size_t kNodeIdOffset = 1103;  // ZAVEVADI.DAT's NodeId
        Bytes config = ReadBytes(home_ / "ZAVEVADI.DAT");
        config.at(kNodeIdOffset) = 251;
        WriteBytes(home_ / "ZAVEVADI.DAT", config);
        p.cwd = home_;  // no node from the directory: the configured one
        break;
      }
      case Fault::kShortUserRecord: {
        Bytes user = ReadBytes(NodeDir(1) / "USERREC.BIN");
        user.resize(kUserRecSize - 1);
        WriteBytes(NodeDir(1) / "USERREC.BIN", user);
        break;
      }
    }
    LineSession door(p);
    ASSERT_TRUE(door.started()) << door.error();
    ASSERT_TRUE(EndsWith(door, c.code));
    // The program's text on its stream; and on the standard error, after it
    // when they are one, a one-line summary of why the door did not run.
    const std::string& text_stream = c.on_stderr ? door.ErrorOutput() : door.Output();
    EXPECT_EQ(text_stream.substr(0, c.text.size()), c.text);
    EXPECT_EQ(door.Output(), c.on_stderr ? "" : c.text);
    const std::string summary = c.on_stderr ? door.ErrorOutput().substr(std::min(c.text.size(), door.ErrorOutput().size()))
                                            : door.ErrorOutput();
    EXPECT_TRUE(summary.starts_with("fennick: ") && summary.find('\n') == summary.size() - 1) << summary;
    // ... and in ERROR.LOG, where the sysop looks.
    const std::string error_log = ReadText(home_ / "ERROR.LOG");
    EXPECT_TRUE(error_log.find("REFUSED on Node") != std::string::npos ||
                error_log.find("FATAL ERROR on Node") != std::string::npos)
        << error_log;
  }
}

TEST_F(DoorE2E, StartUpTextWithQvconsoleNoneReachesStandardOutput) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  fs::remove(NodeDir(1) / "SYSINFO.DAT");
  const fs::path out = tmp_.path() / "stdout.txt";
  auto door = StartDoor({.env = {{"QVCONSOLE", "none"}}, .stdout_file = out});
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(EndsWith(*door, 1));
  EXPECT_EQ(ReadText(out), "For help with fennick, type fennick /? on the command line.\r\n");
}

// A printer named by its native path prints under a drive map, inside a
// mapped root or outside every one.
TEST_F(DoorLineE2E, PrinterNamedByANativePathPrintsUnderADriveMap) {
  for (const bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "inside the mapped home" : "outside every mapped root");
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    ASSERT_NO_FATAL_FAILURE(MakeRemote());
    ASSERT_NO_FATAL_FAILURE(SwitchPrinterOn(1));
    ASSERT_TRUE(fs::remove(home_ / "RURODOVU.DAT"));  // an error to print
    const fs::path printer = (inside ? home_ : fresh.path()) / "printer.out";
    WriteBytes(printer, {});  // the printer exists; it is never created
    LineSession door(RemoteOnLine({{"QVPRINTER", printer.string()}}));
    ASSERT_TRUE(door.started()) << door.error();
    ASSERT_TRUE(door.WaitForOutput("Netmail cannot be sent at the moment.")) << door.Output();
    door.Type("\r");
    ASSERT_TRUE(EndsWith(door, 0));
    // The error, then the activity log's marker for it.
    const std::string printed = ReadText(printer);
    EXPECT_EQ(printed.substr(0, printed.find("\r\n") + 2),
              "BBS ERROR: NON-FATAL error on Node 1: Unable to open nodelist database.\r\n");
    EXPECT_NE(printed.find(" BBS ERROR - See ERROR.LOG\r\n"), std::string::npos) << printed;
  }
}

}  // namespace
}  // namespace qv::test
