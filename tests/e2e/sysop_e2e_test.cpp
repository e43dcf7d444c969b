// The sysop console of the real fennick on a real terminal (tmux), in
// installations built by qvtool demo: the function keys as the four
// supported terminal types send them, a capture started by another
// program's flag, a chat with a remote caller whose terminal (libvterm, fed
// every byte the caller got) shows what the sysop's screen shows, a page,
// and the shell. A remote caller is on two FIFOs as standard input and
// output (QVSTDIO=1) while the sysop types on the tmux terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_programs.h"
#include "e2e/eventually.h"
#include "e2e/tmux_session.h"
#include "platform/console_protocol.h"
#include "platform/console_viewer.h"
#include "platform/cp437.h"
#include "testsupport/temp_dir.h"
#include "testsupport/vterm_terminal.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;


// Each test builds a demo installation in a temporary directory, starts the door on a tmux
// terminal and sends it keys. Results are read where they land: on the screen, in node 1's record
// of NODEINFO.DAT, and in files the door writes. Configuration and visit files have to be changed
// between BuildDemo and StartDoor, while the node record may also be changed during the run. The
// address prompt is the usual sign that the door is ready for input; nothing waits for a fixed
// time.
constexpr const char* kAddressPrompt = "Enter sends:";
// NODEINFO.DAT: the system record, then nodes 0 to 250; node 1's record.
constexpr std::size_t kNode1 = 241 * 2;
// Byte positions inside one 241-byte node record. The tests read the time-off field from its third
// byte (142 + 2 = 144) as four bytes, which end just before the request node at 148; that value
// counts seconds.
constexpr std::size_t kUserStatusOffset = 12, kTimeOffOffset = 142, kRequestNodeOffset = 148, kFlagsOffset = 154;
// Masks, not bit numbers. 16384 is bit 14, so it sits in the second of the four flag bytes.
constexpr std::int32_t niLptr = 1, niKybd = 8, niCapture = 16384;
constexpr std::size_t kUFlagsOffset = 638;  // USERREC.BIN
constexpr std::int32_t ufLockedOut = 8;

// A file that does not exist yet reads as empty, so a test can poll for text in a log before the
// door has created it.
std::string ReadText(const fs::path& p) {
  if (!fs::exists(p)) return "";
  const Bytes b = ReadBytes(p);
  return std::string(b.begin(), b.end());
}

// Low byte first: 2C 01 00 00 gives 300. The value is put together unsigned so that the top byte
// can be shifted in without signed overflow, and at() throws on a short record instead of reading
// past it.
std::int32_t S32At(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b.at(at + i)) << (8 * i);
  return static_cast<std::int32_t>(v);
}

// A remote caller on two FIFOs: the door reads `in` as its standard input
// and writes `out` as its standard output. The test holds both open for
// reading and writing, so that neither open in the door's shell blocks.
class CallerLine {
 public:
  // Because the test holds a write end of `in`, the door sees no end of file while the caller is
  // silent. O_NONBLOCK lets Received return when nothing is waiting, and O_CLOEXEC keeps these
  // descriptors out of the programs the test starts, which the shell test's descriptor listing
  // depends on. A failure to create or open shows only in ok().
  explicit CallerLine(const fs::path& dir) : in_(dir / "caller.in"), out_(dir / "caller.out") {
    mkfifo(in_.c_str(), 0600);
    mkfifo(out_.c_str(), 0600);
    in_fd_ = open(in_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    out_fd_ = open(out_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~CallerLine() {
    if (in_fd_ >= 0) close(in_fd_);
    if (out_fd_ >= 0) close(out_fd_);
  }
  bool ok() const { return in_fd_ >= 0 && out_fd_ >= 0; }
  const fs::path& in() const { return in_; }
  const fs::path& out() const { return out_; }

  // A short or refused write fails the test, but the assertion leaves only this method; the test
  // body goes on.
  void Type(const std::string& keys) { ASSERT_EQ(write(in_fd_, keys.data(), keys.size()), ssize_t(keys.size())); }
  // Every byte the caller has received so far.
  const std::string& Received() {
    char buf[4096];
    // Drains the FIFO until read reports nothing more. Reading removes the bytes from the FIFO, so
    // they are gathered in received_, where a text split over two reads is still found.
    for (ssize_t n; (n = read(out_fd_, buf, sizeof buf)) > 0;) received_.append(buf, static_cast<std::size_t>(n));
    return received_;
  }
  // Searches everything since the start of the visit, so a text that was already sent once matches
  // at once.
  bool Got(const std::string& text, std::chrono::milliseconds deadline = 30s) {
    return Eventually([&] { return Received().find(text) != std::string::npos; }, deadline);
  }

 private:
  fs::path in_, out_;
  int in_fd_ = -1, out_fd_ = -1;
  std::string received_;
};

// Tests name just the fields they change, in this order, as designated initializers require. The
// caller is borrowed and has to outlive the door, so tests declare it first.
struct DoorRun {
  std::vector<std::pair<std::string, std::string>> env{};
  CallerLine* caller = nullptr;  // a remote caller on these FIFOs
  int rows = 25;
};

// The sessions are locals of the test bodies, so each server is killed before the fixture's
// directory goes. Helpers that assert return only from themselves; tests wrap the setup calls in
// ASSERT_NO_FATAL_FAILURE to stop there.
class SysopE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = tmp_.path() / "bbs";
    ASSERT_TRUE(fs::exists(kFennick)) << kFennick;
  }

  fs::path NodeDir() const { return home_ / "QVWORK" / "NODE1"; }

  void BuildDemo() {
    std::string out;
    ASSERT_EQ(RunProgram({kQvtool, "demo", home_.string(), "--source", kDemoSources}, &out), 0) << out;
  }

  // One field of ZAVEVADI.DAT, through its JSON form.
  void SetConfig(const std::string& field, const std::string& was, const std::string& now) {
    const fs::path config = home_ / "ZAVEVADI.DAT";
    std::string json;
    ASSERT_EQ(RunProgram({kQvtool, "rec", "dump", "config", config.string()}, &json), 0) << json;
    // The old value is part of the search, so a demo with another default fails here instead of
    // being edited unnoticed. The comma ends the number: 3 does not match 38. It also means the
    // field cannot be the last of its object.
    const std::string old_text = "\"" + field + "\": " + was + ",";
    const std::size_t at = json.find(old_text);
    ASSERT_NE(at, std::string::npos) << old_text;
    json.replace(at, old_text.size(), "\"" + field + "\": " + now + ",");
    const fs::path edited = tmp_.path() / "config.json";
    WriteBytes(edited, Bytes(json.begin(), json.end()));
    std::string out;
    ASSERT_EQ(RunProgram({kQvtool, "rec", "build", "config", edited.string(), config.string()}, &out), 0) << out;
  }

  // A remote visit: the profile names a port, SYSINFO.DAT a speed.
  void MakeRemoteVisit() {
    SetConfig("CommPort", "0", "1");
    std::string text = ReadText(NodeDir() / "SYSINFO.DAT");
    // Replaces the second line and keeps its line end. In "A\r\n0\r\n" first is 1 and second is 4,
    // so 4 - 1 - 2 = 1 character is replaced at position 3.
    const std::size_t first = text.find("\r\n");
    const std::size_t second = text.find("\r\n", first + 2);
    text.replace(first + 2, second - first - 2, "38400");
    WriteBytes(NodeDir() / "SYSINFO.DAT", Bytes(text.begin(), text.end()));
  }

  // Node 1's record as another program changes it: in place, while the door
  // keeps the file open.
  void PokeNode(std::size_t offset, const Bytes& bytes) {
    // Opened without truncation, and pwrite touches just the given bytes. The flags, for example,
    // land at 482 + 154 = 636 in the file.
    const int fd = open((home_ / "NODEINFO.DAT").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(kNode1 + offset)), ssize_t(bytes.size()));
    close(fd);
  }
  Bytes NodeRecord() {
    // The file is read anew on each call, so a poll sees what the door has written since. It must
    // hold at least 482 + 241 = 723 bytes.
    const Bytes all = ReadBytes(home_ / "NODEINFO.DAT");
    return Bytes(all.begin() + kNode1, all.begin() + kNode1 + 241);
  }
  std::int32_t NodeFlags() { return S32At(NodeRecord(), kFlagsOffset); }
  // Writes all four bytes, low byte first (16384 becomes 00 40 00 00), so pass in the current
  // flags with the change applied or the other bits are lost.
  void SetNodeFlags(std::int32_t flags) {
    PokeNode(kFlagsOffset, {static_cast<unsigned char>(flags), static_cast<unsigned char>(flags >> 8),
                            static_cast<unsigned char>(flags >> 16), static_cast<unsigned char>(flags >> 24)});
  }

  std::unique_ptr<TmuxSession> StartDoor(const DoorRun& run = {}) {
    TerminalProgram p;
    p.cwd = NodeDir();
    p.program = kFennick;
    p.rows = run.rows;
    // Cleared so that settings in the environment of whoever runs the tests cannot change how the
    // door starts.
    p.unset_env = {"QVNODEID", "QVMDM",    "QVPORTID",  "QVBASEID",  "QVIRQID",  "QVNODELIST", "QVFADDR",
                   "QVPROMPT", "QVPRINTER", "QVPWTABLE", "QVCONSOLE", "QVSTDIO",  "QVSOCKET"};
    p.env = {{"QVDRIVES", "C=" + home_.string()}, {"SHELL", "/bin/sh"}};
    // Added after the defaults, so a test can name SHELL again and rely on the later entry.
    p.env.insert(p.env.end(), run.env.begin(), run.env.end());
    if (run.caller != nullptr) {
      p.env.emplace_back("QVSTDIO", "1");
      p.stdin_file = run.caller->in();
      p.stdout_file = run.caller->out();
    }
    // A new directory for each start, since it holds that session's socket, configuration and
    // transcript.
    const fs::path dir = tmp_.path() / ("terminal" + std::to_string(++terminals_));
    fs::create_directories(dir);
    return std::make_unique<TmuxSession>(dir, p);
  }

  TempDir tmp_;
  fs::path home_;
  int terminals_ = 0;
};

::testing::AssertionResult Shows(TmuxSession& s, const std::string& text, std::chrono::milliseconds wait = 30s) {
  if (s.WaitForScreen(text, wait)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" not on the screen:\n" << s.Screen(true);
}

::testing::AssertionResult EndsWithZero(TmuxSession& s) {
  const std::optional<int> status = s.WaitForExit(60s);
  // An empty optional is not equal to 0, so a door that has not ended by the deadline fails as
  // well, reported as "none".
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit " << (status ? std::to_string(*status) : "none") << "; the screen:\n"
                                       << s.Screen(true);
}

// The local screen's rows (UTF-8) as code page 437 bytes.
std::vector<std::string> Cp437Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) {
    std::string row;
    for (std::size_t i = 0; i < line.size();) {
      const auto b = static_cast<unsigned char>(line[i]);
      // The lead byte gives the length, and the shifted mask keeps its payload bits. E2 94 82 has
      // length 3: 2, then 0x94, then 0x2502, the vertical line, which is B3 in code page 437.
      const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t u = len == 1 ? b : b & (0x3F >> (len - 1));
      for (int k = 1; k < len && i + k < line.size(); ++k) u = (u << 6) | (line[i + k] & 0x3F);
      i += static_cast<std::size_t>(len);
      const auto c = UnicodeToCp437(u);
      // One byte for each character, even one the code page lacks, so that positions in the row
      // stay screen columns.
      row += static_cast<char>(c ? *c : '?');
    }
    rows.push_back(row);
  }
  return rows;
}

// A row as a plain ANSI terminal shows it: the code page's upper half in
// seven bits (libvterm without UTF-8), its control-character glyphs (the
// chat's arrows) not at all; trailing blanks removed.
std::string AsPlainTerminalShowsIt(const std::string& row) {
  std::string out;
  for (const char c : row) {
    const auto u = static_cast<unsigned char>(c);
    // Dropping a glyph moves the rest of the row left, so both sides of a comparison have to go
    // through this function. Above it, B3 becomes 33, the digit 3, while 80 to 9F stay as they
    // are.
    if (u < 0x20) continue;
    out += static_cast<char>(u >= 0xA0 ? u & 0x7F : u);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// --- the function keys ----------------------------------------------------

TEST_F(SysopE2E, FunctionKeysOnEveryTerminalType) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux"}) {
    SCOPED_TRACE(term);
    // Each terminal type gets its own installation, because the run ends by locking the caller
    // out. Declared before the door, the directory outlives it.
    TempDir fresh;
    home_ = fresh.path() / "bbs";
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    WriteBytes(NodeDir() / "ALT1.BBS", {'P', 'r', 'e', 'p', 'a', 'r', 'e', 'd', ' ', 'o', 'n', 'e', '\r', '\n'});
    auto door = StartDoor({.env = {{"TERM", term}}});
    ASSERT_TRUE(door->started()) << door->error();
    ASSERT_TRUE(Shows(*door, kAddressPrompt));
    ASSERT_TRUE(Shows(*door, "Time  45"));

    // The starting state. Comparing by exclusive or detects a switch in either direction, whether
    // the bit was set or clear at first.
    const std::int32_t flags = NodeFlags();
    const std::int32_t time_off = S32At(NodeRecord(), kTimeOffOffset + 2);
    door->Key("F2");  // the local keyboard switch, in the node record
    EXPECT_TRUE(Eventually([&] { return ((NodeFlags() ^ flags) & niKybd) != 0; }, 10s));
    door->Key("F7");  // five more minutes
    EXPECT_TRUE(Eventually([&] { return S32At(NodeRecord(), kTimeOffOffset + 2) == time_off + 300; }, 10s));
    EXPECT_TRUE(Shows(*door, "Time  5"));
    door->Key("F1");
    EXPECT_TRUE(Shows(*door, "Sysop Next"));
    door->Key("M-x");
    EXPECT_TRUE(Shows(*door, "DOS Next"));
    door->Key("M-u");
    EXPECT_TRUE(Shows(*door, "Mail bal:"));
    // With the press above that makes four: the window moves on past the mail balance and comes
    // round to the one with the name.
    for (int i = 0; i < 3; ++i) door->Key("M-u");
    EXPECT_TRUE(door->WaitForScreenWithout("Mail bal:"));
    EXPECT_TRUE(Shows(*door, " Name  "));
    door->Key("M-1");
    EXPECT_TRUE(Shows(*door, "Prepared one"));
    if (std::string(term) == "linux") {
      // Sent as raw bytes, because this sequence belongs to the Linux console and a named key
      // would send what tmux uses for F3.
      door->Bytes("\x1b[[C");  // the Linux console's F3: the printer switch
      EXPECT_TRUE(Eventually([&] { return ((NodeFlags() ^ flags) & niLptr) != 0; }, 10s));
    }
    door->Key("M-0");  // no ALT0.BBS: nothing shown, but the caller is locked out
    door->Key("M--");
    ASSERT_TRUE(EndsWithZero(*door));
    EXPECT_TRUE(door->TranscriptHas("Goodbye!"));
    EXPECT_TRUE(S32At(ReadBytes(NodeDir() / "USERREC.BIN"), kUFlagsOffset) & ufLockedOut);
  }
}

// --- the console from another terminal ---------------------------------

// A node without a screen (QVCONSOLE=none) publishes its console on a socket:
// a viewer there sees the status window and its F7 adds five minutes.
TEST_F(SysopE2E, HeadlessNodeConsoleFromAViewer) {
  namespace remote = platform::remote;
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  auto door = StartDoor({.env = {{"QVCONSOLE", "none"}}});
  ASSERT_TRUE(door->started()) << door->error();
  const fs::path socket = NodeDir() / platform::ConsoleSocketName(1);
  ASSERT_TRUE(Eventually([&] { return fs::exists(socket); })) << door->Screen(true);
  // Exactly 0600: the owner may read and write, and no other permission bit is set.
  EXPECT_EQ(fs::status(socket).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  platform::ConsoleViewerLink viewer;
  ASSERT_TRUE(viewer.Connect(socket.string()));
  std::vector<platform::Cell> cells;
  int rows = 0;
  std::optional<remote::KeyboardState> keyboard;
  // Takes in whatever frames have arrived and returns the screen's characters without colours,
  // rows joined without line breaks. It has to be called again and again for the copy to keep up.
  const auto pump = [&] {
    std::vector<remote::Frame> frames;
    viewer.Receive(frames);
    for (const remote::Frame& f : frames) {
      if (auto sc = remote::DecodeScreen(f)) {
        rows = sc->rows;
        cells = sc->cells;
      } else if (auto r = remote::DecodeRow(f); r && r->row <= rows) {
        std::copy(r->cells.begin(), r->cells.end(), cells.begin() + (r->row - 1) * platform::kScreenColumns);
      } else if (auto k = remote::DecodeKeyboard(f)) {
        keyboard = k;
      }
    }
    std::string text;
    for (const platform::Cell& c : cells) text.push_back(static_cast<char>(c.ch));
    return text;
  };
  ASSERT_TRUE(Eventually([&] { return pump().find("Time  45") != std::string::npos; })) << pump();
  // The viewer asks for the keyboard first and sends F7 only after the node has answered that it
  // is this viewer's.
  ASSERT_TRUE(viewer.Send(remote::EncodeTake()));
  ASSERT_TRUE(Eventually([&] {
    pump();
    return keyboard == remote::KeyboardState::kYours;
  }));
  const std::int32_t time_off = S32At(NodeRecord(), kTimeOffOffset + 2);
  ASSERT_TRUE(viewer.Send(remote::EncodeKey(platform::ExtendedKey(platform::kScanF1 + 6))));  // F7
  EXPECT_TRUE(Eventually([&] { return S32At(NodeRecord(), kTimeOffOffset + 2) == time_off + 300; }, 10s));
  EXPECT_TRUE(Eventually([&] { return pump().find("Time  5") != std::string::npos; }, 10s)) << pump();
  door->Close();
}

// qvtool console on a terminal of its own: the headless node's screen is
// drawn there, its F7 is the node's, and Ctrl-] leaves the node running.
TEST_F(SysopE2E, ConsoleAttachedOnATerminal) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  auto door = StartDoor({.env = {{"QVCONSOLE", "none"}}});
  ASSERT_TRUE(door->started()) << door->error();
  // The viewer is started only once the socket exists, as it needs something to attach to.
  ASSERT_TRUE(Eventually([&] { return fs::exists(NodeDir() / platform::ConsoleSocketName(1)); }));

  TerminalProgram p;
  p.cwd = home_;
  p.program = kQvtool;
  p.args = {"console", "1", "--dir", (home_ / "QVWORK").string()};
  p.rows = 25;
  const fs::path dir = tmp_.path() / "viewer";
  fs::create_directories(dir);
  TmuxSession viewer(dir, p);
  ASSERT_TRUE(viewer.started()) << viewer.error();
  ASSERT_TRUE(Shows(viewer, "Time  45"));
  ASSERT_TRUE(Shows(viewer, kAddressPrompt));
  const std::vector<std::string> rows = Cp437Rows(viewer.Screen());
  // Screen() drops empty rows at the end, so 25 rows mean the last one is filled; index 24 is the
  // status window's bottom row.
  ASSERT_EQ(rows.size(), 25u) << viewer.Screen();
  EXPECT_NE(rows[24].find('\xB3'), std::string::npos) << "the status window's separators:\n" << viewer.Screen();

  const std::int32_t time_off = S32At(NodeRecord(), kTimeOffOffset + 2);
  viewer.Key("F7");
  EXPECT_TRUE(Eventually([&] { return S32At(NodeRecord(), kTimeOffOffset + 2) == time_off + 300; }, 10s));
  EXPECT_TRUE(Shows(viewer, "Time  50"));

  viewer.Bytes("\x1d");  // Ctrl-]
  ASSERT_TRUE(EndsWithZero(viewer));
  EXPECT_TRUE(viewer.TranscriptHas("qvtool console: detached"));
  EXPECT_FALSE(door->Ended()) << "the node carries on";
  door->Close();
}

// Sets the capture bit in the node record from outside, as another program would, then checks that
// the door opens the file, records the caller's output and clears the bit on Alt-C.
TEST_F(SysopE2E, CaptureStartedByAnotherProgramsFlag) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(Shows(*door, kAddressPrompt));
  const fs::path capture = home_ / "CAPTURE.1";
  EXPECT_FALSE(fs::exists(capture));
  SetNodeFlags(NodeFlags() | niCapture);
  ASSERT_TRUE(Eventually([&] { return fs::exists(capture); }, 20s)) << "the 10-second refresh opens it";
  EXPECT_TRUE(Shows(*door, "Cap"));
  door->TypeLine("z");
  ASSERT_TRUE(Shows(*door, "Zone number"));
  EXPECT_TRUE(Eventually([&] { return ReadText(capture).find("Zones in the nodelist") != std::string::npos; }));
  door->Key("M-c");  // the sysop stops it
  EXPECT_TRUE(Eventually([&] { return (NodeFlags() & niCapture) == 0; }, 10s));
  // Read only after the bit has been cleared, so the copy is complete; the door then shows more
  // output and ends, and the file must still equal it.
  const std::string captured = ReadText(capture);
  door->TypeLine("");
  ASSERT_TRUE(Shows(*door, kAddressPrompt));
  door->TypeLine("q");
  ASSERT_TRUE(EndsWithZero(*door));
  EXPECT_EQ(ReadText(capture), captured) << "nothing after Alt-C";
}

// --- chat and pages ---------------------------------------------------------

TEST_F(SysopE2E, SplitScreenChatShowsTheCallerWhatTheSysopSees) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  ASSERT_NO_FATAL_FAILURE(MakeRemoteVisit());
  ASSERT_NO_FATAL_FAILURE(SetConfig("MqFlags", "0", "2097152"));  // the split screen preferred
  CallerLine caller(tmp_.path());
  ASSERT_TRUE(caller.ok());
  auto door = StartDoor({.caller = &caller});
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(caller.Got(kAddressPrompt));
  ASSERT_TRUE(Shows(*door, kAddressPrompt));

  door->Key("F6");
  ASSERT_TRUE(Shows(*door, "No Split Screen"));
  door->Type("Hello from the sysop");
  door->Key("Enter");
  caller.Type("Hello sysop\rtyping on");
  // Each side's text is awaited before the next step, and "Bye" on both sides before the screens
  // are compared; otherwise one could be caught half drawn.
  ASSERT_TRUE(Shows(*door, "typing on"));
  door->Type("Bye");
  ASSERT_TRUE(Shows(*door, "Bye"));
  ASSERT_TRUE(caller.Got("Bye"));

  Terminal seen;
  seen.Feed(caller.Received());
  const std::vector<std::string> local = Cp437Rows(door->Screen());
  ASSERT_GE(local.size(), 23u);
  for (int row = 1; row < 23; ++row) {  // row 0 holds the sysop's help line
    EXPECT_EQ(AsPlainTerminalShowsIt(seen.Row(row)), AsPlainTerminalShowsIt(local[static_cast<std::size_t>(row)]))
        << "row " << row;
  }
  // The sysop's lines start at row 1 and the caller's at row 11. Row 0 stays empty for the caller,
  // since the help line is the sysop's alone.
  EXPECT_EQ(AsPlainTerminalShowsIt(seen.Row(1)), "Hello from the sysop");
  EXPECT_EQ(AsPlainTerminalShowsIt(seen.Row(2)), "Bye");
  EXPECT_EQ(AsPlainTerminalShowsIt(seen.Row(11)), "Hello sysop");
  EXPECT_EQ(AsPlainTerminalShowsIt(seen.Row(12)), "typing on");
  EXPECT_EQ(AsPlainTerminalShowsIt(seen.Row(0)), "");

  door->Key("F6");
  ASSERT_TRUE(caller.Got("The chat has ended"));
  ASSERT_TRUE(Shows(*door, kAddressPrompt));
  caller.Type("q\r");
  ASSERT_TRUE(EndsWithZero(*door));
  const std::string log = ReadText(NodeDir() / "LCHAT.1");
  // "typing on" and "Bye" were never finished with Enter, yet the log holds them as whole lines
  // once the chat has ended.
  for (const char* line : {"Entered chat with Demo Caller", "Hello from the sysop\r\n", "Hello sysop\r\n",
                           "typing on\r\n", "Bye\r\n", "Exited chat with Demo Caller"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  }
}

// The page file, the request field and the status are all set before the door starts. File and
// request must be gone while it still waits for Enter, so the page is used up by being shown, not
// by being answered.
TEST_F(SysopE2E, APageIsShownAndConsumedBeforeThePrompt) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  const std::string page = "Lunch is ready, says node 2\r\n";
  WriteBytes(NodeDir() / "PAGE1.TXT", Bytes(page.begin(), page.end()));
  PokeNode(kRequestNodeOffset, {1, 0});
  PokeNode(kUserStatusOffset, {0});  // usNone: the caller may be paged
  auto door = StartDoor();
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(Shows(*door, "You have been paged:"));
  ASSERT_TRUE(Shows(*door, "Lunch is ready, says node 2"));
  ASSERT_TRUE(Shows(*door, "Press [Enter] to continue:"));
  EXPECT_FALSE(fs::exists(NodeDir() / "PAGE1.TXT"));
  EXPECT_EQ(NodeRecord()[kRequestNodeOffset], 0);
  door->Key("Enter");
  ASSERT_TRUE(Shows(*door, "End of pages."));
  ASSERT_TRUE(Shows(*door, kAddressPrompt));
  door->TypeLine("q");
  ASSERT_TRUE(EndsWithZero(*door));
}

// --- the shell ----------------------------------------------------------------

TEST_F(SysopE2E, ShellKeepsTheCallerAndInheritsNoneOfItsDescriptors) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  ASSERT_NO_FATAL_FAILURE(MakeRemoteVisit());
  CallerLine caller(tmp_.path());
  ASSERT_TRUE(caller.ok());
  auto door = StartDoor({.caller = &caller});
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(Shows(*door, kAddressPrompt));

  door->Key("M-d");
  ASSERT_TRUE(caller.Got("The sysop has stepped out to DOS"));
  ASSERT_TRUE(Shows(*door, "Type \"EXIT\" to return to QUORVEL!"));
  EXPECT_TRUE(Shows(*door, "is ONLINE at 38400 BPS."));
  const fs::path fds = tmp_.path() / "fds.txt";
  // $$ is the shell itself, so the listing shows what the shell inherited, not what ls opened. The
  // unknown command comes second: its "not found" tells that the listing is finished, and it also
  // serves the ERROR.LOG check at the end.
  door->TypeLine("ls -l /proc/$$/fd >" + ShellQuote(fds.string()) + "; qv_no_such_command");
  ASSERT_TRUE(Shows(*door, "not found"));
  door->TypeLine("EXIT");
  ASSERT_TRUE(caller.Got("The sysop is back."));
  ASSERT_TRUE(Shows(*door, kAddressPrompt));
  EXPECT_TRUE(Shows(*door, " Name  ")) << "the status window is back";

  const std::string listing = ReadText(fds);
  // Proves that the listing was written; the three checks after it would also pass on an empty
  // text.
  EXPECT_NE(listing.find("0 -> /dev/"), std::string::npos) << listing;
  // Both FIFOs, caller.in and caller.out, have this in their names, so an inherited one would show
  // in its link target.
  EXPECT_EQ(listing.find("caller."), std::string::npos) << "a FIFO of the caller:\n" << listing;
  EXPECT_EQ(listing.find("pipe:"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("socket:"), std::string::npos) << listing;
  caller.Type("q\r");
  ASSERT_TRUE(EndsWithZero(*door));
  EXPECT_EQ(ReadText(home_ / "ERROR.LOG").find("Exec error"), std::string::npos)
      << "a command the sysop mistyped inside the shell is no exec error";
}

// The failed start must leave a line in ERROR.LOG and nothing worse: the address prompt still
// takes "q", and the door ends with status 0.
TEST_F(SysopE2E, AShellThatCannotStartIsNotedAndTheDoorGoesOn) {
  ASSERT_NO_FATAL_FAILURE(BuildDemo());
  auto door = StartDoor({.env = {{"SHELL", "/nonexistent/qvshell"}}});
  ASSERT_TRUE(door->started()) << door->error();
  ASSERT_TRUE(Shows(*door, kAddressPrompt));
  door->Key("M-d");
  ASSERT_TRUE(Eventually([&] { return ReadText(home_ / "ERROR.LOG").find("Exec error: File not found") !=
                                      std::string::npos; }));
  ASSERT_TRUE(Shows(*door, kAddressPrompt));
  door->TypeLine("q");
  ASSERT_TRUE(EndsWithZero(*door));
}

}  // namespace
}  // namespace qv::test
