// The shared console and its protocol: viewers on the socket see the screen
// and its changes, the keyboard holder's keys reach the key reads, a watcher
// cannot type, and a vanished or slow viewer never holds the node up.
#include "platform/console_shared.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_memory.h"
#include "platform/console_protocol.h"
#include "platform/console_viewer.h"
#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

using remote::KeyboardState;

// A viewer that keeps the picture the node sent it.
struct TestViewer {
  ConsoleViewerLink link;
  std::optional<remote::Hello> hello;
  int rows = 0;
  std::vector<Cell> cells;
  remote::CursorState cursor;
  // Empty until the node has reported a state. An empty optional equals no KeyboardState, so the
  // comparisons in the tests also fail when no report came.
  std::optional<KeyboardState> keyboard;
  // Whole screens and single rows are counted apart, so a test can tell an update by rows from a
  // full resend, though both may lead to the same picture.
  int screens = 0;
  int row_updates = 0;
  bool open = true;

  // What has arrived (the node's side is serviced first).
  void Pump(SharedConsole& node) {
    // Node and viewer share one thread. Without this call nobody would take in the connection,
    // handle what the viewer sent or pass on screen changes.
    node.Service();
    std::vector<remote::Frame> frames;
    // Receive stands on the left so that it runs even after open has become false; the other order
    // would skip it. Once false, open stays false.
    open = link.Receive(frames) && open;
    for (const remote::Frame& f : frames) {
      // Each frame is offered to every decoder; one that does not match yields nothing, so the
      // order of these tests does not matter.
      if (auto h = remote::DecodeHello(f)) hello = h;
      if (auto s = remote::DecodeScreen(f)) {
        // The row count and the cells are replaced together, since the row frames that follow are
        // placed by them.
        rows = s->rows;
        cells = s->cells;
        ++screens;
      }
      if (auto r = remote::DecodeRow(f)) {
        // Guards the copy below: before the first screen rows is 0, so an early row frame fails
        // here instead of writing into an empty vector. Row 4 starts at index 3 * 80 = 240.
        ASSERT_LE(r->row, rows);
        std::copy(r->cells.begin(), r->cells.end(), cells.begin() + (r->row - 1) * kScreenColumns);
        ++row_updates;
      }
      if (auto c = remote::DecodeCursor(f)) cursor = *c;
      if (auto k = remote::DecodeKeyboard(f)) keyboard = k;
    }
  }
  // Trailing blanks are cut and leading ones kept, so a text's starting column still shows. The
  // row must lie within a screen already received.
  std::string RowText(int row) const {
    std::string s;
    for (int c = 0; c < kScreenColumns; ++c) s.push_back(static_cast<char>(cells[(row - 1) * kScreenColumns + c].ch));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::uint8_t AttrAt(int row, int col) const { return cells[(row - 1) * kScreenColumns + (col - 1)].attr; }
};

class SharedConsoleTest : public ::testing::Test {
 protected:
  SharedConsoleTest() : path_(dir_.str() + "/" + ConsoleSocketName(3)), node_(memory_) {}
  // Listening is done here and not in the constructor, because a fatal assertion needs a function
  // returning void, and a failure in SetUp keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(node_.Listen(path_, 3)); }

  // Connecting alone brings no picture. The Pump lets the node take in the viewer and then
  // collects the greeting, the first screen, the cursor and the keyboard state.
  std::unique_ptr<TestViewer> Attach() {
    auto v = std::make_unique<TestViewer>();
    EXPECT_TRUE(v->link.Connect(path_));
    v->Pump(node_);
    return v;
  }

  // The order of these members matters. path_ is built from dir_, and node_ works on memory_;
  // destruction runs backwards, so the node goes first, while its screen and the directory of its
  // socket still exist.
  test::TempDir dir_;
  std::string path_;
  MemoryConsole memory_;
  SharedConsole node_;
};

TEST(ConsoleProtocol, FramesRoundTripAndSplitAnywhere) {
  std::vector<Cell> row(kScreenColumns, Cell{'x', 0x1E});
  // Six frames, the fifth of an unknown type with a length of 2 and two bytes of content. Its size
  // of 5 is given explicitly because the zero in the length would end a plain literal.
  const std::string stream = remote::EncodeHello(7, 25) + remote::EncodeRow(4, row) + remote::EncodeCursor(5, 6, true) +
                             remote::EncodeKey(0x4100) + std::string("\x7f\x02\x00zz", 5) + remote::EncodeTake();
  // Fed in pieces of every size, the same frames come out.
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
    // The buffer outlives the single pieces: TakeFrames removes complete frames and leaves an
    // unfinished tail for the next round. With pieces of one byte even the length field arrives in
    // two parts, and that must not count as an error.
    std::string buffer;
    std::vector<remote::Frame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      buffer += stream.substr(at, piece);
      ASSERT_TRUE(remote::TakeFrames(buffer, frames));
    }
    ASSERT_EQ(frames.size(), 6u) << piece;
    EXPECT_TRUE(buffer.empty());
    const auto hello = remote::DecodeHello(frames[0]);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->version, remote::kProtocolVersion);
    EXPECT_EQ(hello->node, 7);
    EXPECT_EQ(hello->columns, 80);
    EXPECT_EQ(hello->rows, 25);
    const auto r = remote::DecodeRow(frames[1]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->row, 4);
    EXPECT_EQ(r->cells, row);
    const auto c = remote::DecodeCursor(frames[2]);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->x, 5);
    EXPECT_EQ(c->y, 6);
    EXPECT_TRUE(c->hidden);
    EXPECT_EQ(remote::DecodeKey(frames[3]), KeyWord{0x4100});
    EXPECT_EQ(frames[4].type, 0x7f);  // unknown: skipped by its length
    EXPECT_EQ(frames[5].type, static_cast<std::uint8_t>(remote::MsgType::kTake));
  }
}

TEST(ConsoleProtocol, MalformedFramesAreRefused) {
  struct Case {
    std::string frame;
    const char* what;
  };
  // A frame is a type byte, a two-byte length with the low byte first, then the content. The
  // lengths here are correct, so the faults lie in the content: the second case says 9 and carries
  // 9 bytes.
  const Case cases[] = {
      {std::string("\x01\x03\x00QVC", 6), "hello too short"},
      {std::string("\x01\x09\x00XXXX\x01\x01\x00\x50\x19", 12), "hello without the magic"},
      {std::string("\x02\x04\x00\x19\x50\x41\x07", 7), "screen shorter than its rows"},
      {std::string("\x03\x02\x00\x33\x50", 5), "row without cells"},
      {std::string("\x05\x01\x00\x09", 4), "keyboard state out of range"},
  };
  for (const Case& c : cases) {
    std::string buffer = c.frame;
    std::vector<remote::Frame> frames;
    // Splitting succeeds because it looks at the framing; refusing the content is left to the
    // decoders. Each frame is tried on all four, so none may accept a frame of another type
    // either.
    ASSERT_TRUE(remote::TakeFrames(buffer, frames)) << c.what;
    ASSERT_EQ(frames.size(), 1u) << c.what;
    EXPECT_FALSE(remote::DecodeHello(frames[0])) << c.what;
    EXPECT_FALSE(remote::DecodeScreen(frames[0])) << c.what;
    EXPECT_FALSE(remote::DecodeRow(frames[0])) << c.what;
    EXPECT_FALSE(remote::DecodeKeyboard(frames[0])) << c.what;
  }
  // The length bytes announce 65535 bytes and none of them are there. The refusal has to come from
  // the header alone, or the buffer would go on waiting and growing.
  std::string huge("\x02\xff\xff", 3);
  std::vector<remote::Frame> frames;
  EXPECT_FALSE(remote::TakeFrames(huge, frames));
}

TEST_F(SharedConsoleTest, SocketIsPrivateToTheOwner) {
  // The mask leaves out bits such as set-user-ID, so the comparison is about read, write and
  // execute for owner, group and others.
  const auto perms = std::filesystem::status(path_).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ListConsoleSockets(dir_.str()), std::vector<std::string>{path_});
}

TEST_F(SharedConsoleTest, ViewerGetsTheWholeScreenThenChanges) {
  // Written before a viewer exists, so these texts can reach it only through the full screen sent
  // on attaching.
  node_.FastWrite("Node 3 waiting", 1, 1, 0x1F);
  node_.FastWrite("status line", 25, 10, 0x70);
  node_.GotoXYAbs(12, 7);
  auto v = Attach();
  ASSERT_TRUE(v->hello);
  EXPECT_EQ(v->hello->node, 3);
  EXPECT_EQ(v->screens, 1);
  ASSERT_EQ(v->rows, 25);
  EXPECT_EQ(v->RowText(1), "Node 3 waiting");
  EXPECT_EQ(v->AttrAt(1, 1), 0x1F);
  EXPECT_EQ(v->RowText(25), std::string(9, ' ') + "status line");
  EXPECT_EQ(v->cursor.x, 12);
  EXPECT_EQ(v->cursor.y, 7);
  EXPECT_EQ(v->keyboard, KeyboardState::kFree);

  // A change goes out as the rows it touched, and the cursor.
  node_.GotoXYAbs(1, 10);
  // Sixteen characters from column 1 leave the cursor in column 17. They are sent at the next
  // Service as one row, not one update per character.
  node_.Write("Caller: JOHN DOE");
  v->Pump(node_);
  EXPECT_EQ(v->screens, 1);
  EXPECT_EQ(v->row_updates, 1);
  EXPECT_EQ(v->RowText(10), "Caller: JOHN DOE");
  EXPECT_EQ(v->cursor.x, 17);
  EXPECT_EQ(v->cursor.y, 10);
  node_.HiddenCursor();
  v->Pump(node_);
  EXPECT_TRUE(v->cursor.hidden);
  // The picture matches the node's screen cell for cell.
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(v->cells[(r - 1) * 80 + c - 1], memory_.CellAt(r, c)) << r << "," << c;
  }
  // Another row count: the whole screen again.
  ASSERT_TRUE(node_.SelectFont8x8(true));
  // Single rows would not fit the viewer's 25-row picture, so the change of mode must arrive as a
  // second full screen.
  v->Pump(node_);
  EXPECT_EQ(v->screens, 2);
  EXPECT_EQ(v->rows, 50);
}

TEST_F(SharedConsoleTest, EveryViewerSeesTheSameChanges) {
  auto a = Attach();
  auto b = Attach();
  EXPECT_EQ(node_.viewers(), 2);
  node_.FastWrite("seen by both", 5, 1, 0x0E);
  // This Pump services the node for both viewers. The change must not be used up by the first one;
  // the second still finds it when it reads afterwards.
  a->Pump(node_);
  b->Pump(node_);
  EXPECT_EQ(a->RowText(5), "seen by both");
  EXPECT_EQ(b->RowText(5), "seen by both");
}

TEST_F(SharedConsoleTest, KeyboardHolderTypesOthersOnlyWatch) {
  auto holder = Attach();
  auto watcher = Attach();
  ASSERT_TRUE(holder->link.Send(remote::EncodeTake()));
  // The holder's Pump makes the node handle the request; the watcher's then picks up the notice
  // that somebody else has the keyboard.
  holder->Pump(node_);
  watcher->Pump(node_);
  EXPECT_EQ(holder->keyboard, KeyboardState::kYours);
  EXPECT_EQ(watcher->keyboard, KeyboardState::kOther);
  // The watcher asks too, and types: refused, nothing arrives.
  ASSERT_TRUE(watcher->link.Send(remote::EncodeTake() + remote::EncodeKey(kKeyEsc)));
  // Both messages came in one send and are handled in order: the request is refused, so the key
  // behind it is discarded and not kept for later.
  watcher->Pump(node_);
  EXPECT_EQ(watcher->keyboard, KeyboardState::kOther);
  EXPECT_FALSE(node_.KeyPressed());

  // F7 from the holder is a key of the node's keyboard, in order with others.
  const KeyWord f7 = ExtendedKey(kScanF1 + 6);
  ASSERT_TRUE(holder->link.Send(remote::EncodeKey(f7) + remote::EncodeKey(kKeyEnter)));
  KeyWord peek = 0;
  // No Pump comes between the send and this call, so the check itself must service the viewers. It
  // only looks: the same key is still there for the read that follows.
  ASSERT_TRUE(node_.CheckKbd(peek));
  EXPECT_EQ(peek, f7);
  EXPECT_EQ(node_.ReadKeyWord(), f7);
  EXPECT_EQ(node_.ReadKeyWord(), kKeyEnter);
  EXPECT_FALSE(node_.KeyPressed());

  // Released: the watcher may take it.
  ASSERT_TRUE(holder->link.Send(remote::EncodeRelease()));
  // Servicing the node handles messages from every viewer, so the watcher's Pump also carries out
  // the holder's release.
  watcher->Pump(node_);
  EXPECT_EQ(watcher->keyboard, KeyboardState::kFree);
  ASSERT_TRUE(watcher->link.Send(remote::EncodeTake() + remote::EncodeKey(kKeyEsc)));
  watcher->Pump(node_);
  EXPECT_EQ(watcher->keyboard, KeyboardState::kYours);
  EXPECT_EQ(node_.ReadKeyWord(), kKeyEsc);
}

TEST_F(SharedConsoleTest, NodeKeyboardStillTypesAndViewerKeysComeFirst) {
  // This key was there first, yet the viewer's Tab is read before it: keys from a viewer go ahead
  // of the node's own keyboard, which keeps its key for the next read.
  memory_.PushKey(kKeySpace);
  auto v = Attach();
  ASSERT_TRUE(v->link.Send(remote::EncodeTake() + remote::EncodeKey(kKeyTab)));
  EXPECT_EQ(node_.ReadKeyWord(), kKeyTab);
  EXPECT_EQ(node_.ReadKeyWord(), kKeySpace);
}

TEST_F(SharedConsoleTest, KeyWaitWakesOnAViewerKeyInOnePoll) {
  auto v = Attach();
  ASSERT_TRUE(v->link.Send(remote::EncodeTake()));
  // The request is settled before the waits, so that it is not what wakes them.
  v->Pump(node_);
  // Nothing waiting: the wait ends at its deadline.
  const WaitSource sources[] = {node_.KeyWaitSource()};
  EXPECT_EQ(SystemClock().WaitReadable(sources, 30), WaitResult::kTimeout);
  ASSERT_TRUE(v->link.Send(remote::EncodeKey(kKeyEnter)));
  // The limit of 2 seconds lies well below the 5-second deadline, so a wait that merely ran out
  // would be noticed. A steady clock is not disturbed by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SystemClock().WaitReadable(sources, 5000), WaitResult::kReady);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(node_.ReadKeyWord(), kKeyEnter);
}

TEST_F(SharedConsoleTest, HeadlessNodeWithoutAHolderHasNoKeys) {
  auto v = Attach();  // watching only
  // Nobody holds the keyboard and the console underneath has no key, so the read must return at
  // once instead of waiting for a viewer who only watches.
  EXPECT_EQ(node_.ReadKeyWord(), kNoKey);
  // The holder goes away while the node would wait for its key.
  ASSERT_TRUE(v->link.Send(remote::EncodeTake()));
  v->Pump(node_);
  EXPECT_TRUE(node_.keyboard_held());
  v->link.Close();
  // No Service is called after the close. The read must notice the lost connection itself, drop
  // the viewer and free the keyboard, or it would wait for a key that can no longer come.
  EXPECT_EQ(node_.ReadKeyWord(), kNoKey);
  EXPECT_FALSE(node_.keyboard_held());
  EXPECT_EQ(node_.viewers(), 0);
}

TEST_F(SharedConsoleTest, VanishedViewerIsDroppedAndOthersCarryOn) {
  auto gone = Attach();
  auto stays = Attach();
  ASSERT_TRUE(gone->link.Send(remote::EncodeTake()));
  gone->Pump(node_);
  gone->link.Close();
  // Gives the node something to send to a connection that is already closed. One Service must cope
  // with that, drop the viewer and release the keyboard it never gave back.
  node_.FastWrite("after", 2, 1, 0x07);
  node_.Service();
  EXPECT_EQ(node_.viewers(), 1);
  EXPECT_FALSE(node_.keyboard_held());
  stays->Pump(node_);
  EXPECT_EQ(stays->RowText(2), "after");
  EXPECT_EQ(stays->keyboard, KeyboardState::kFree);
}

TEST_F(SharedConsoleTest, SlowViewerNeverBlocksAndGetsTheScreenAfresh) {
  auto slow = Attach();
  auto quick = Attach();
  // Far more than the socket and the queue hold, while the slow one reads nothing.
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 400; ++round) {
    // The letter changes with each round, so all 25 rows differ from the round before and have to
    // be sent again: 400 * 25 * 80 = 800,000 characters in total.
    for (int r = 1; r <= 25; ++r) node_.FastWrite(std::string(80, static_cast<char>('A' + round % 26)), r, 1, 0x07);
    quick->Pump(node_);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Falling behind does not cost the slow viewer its connection; its backlog is replaced by a
  // fresh screen instead.
  EXPECT_EQ(node_.viewers(), 2);
  EXPECT_EQ(quick->screens, 1);  // the quick one only ever got rows
  node_.FastWrite("last", 1, 1, 0x0C);
  quick->Pump(node_);
  EXPECT_EQ(quick->RowText(1).substr(0, 4), "last");
  // The slow one drains: what it gets ends in the current screen, whole.
  for (int i = 0; i < 200 && slow->screens < 2; ++i) slow->Pump(node_);
  // The second screen may be followed by further rows or a cursor, so a few more rounds collect
  // them before the pictures are compared.
  for (int i = 0; i < 50; ++i) slow->Pump(node_);
  EXPECT_GE(slow->screens, 2);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(slow->cells[(r - 1) * 80 + c - 1], memory_.CellAt(r, c)) << r << "," << c;
  }
}

TEST_F(SharedConsoleTest, NoViewerNoWork) {
  node_.FastWrite("nobody looks", 1, 1, 0x07);
  // False means that there was nothing to do: a screen change with nobody attached does not count
  // as work.
  EXPECT_FALSE(node_.Service());
  EXPECT_EQ(node_.viewers(), 0);
  // The socket goes with the console.
  {
    MemoryConsole other;
    SharedConsole second(other);
    ASSERT_TRUE(second.Listen(dir_.str() + "/CONSOLE.9.sock", 9));
    // Checked while the console lives, or its absence after the block would prove nothing. At the
    // closing brace second is destroyed before other, the console it works on.
    EXPECT_TRUE(std::filesystem::exists(dir_.str() + "/CONSOLE.9.sock"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.str() + "/CONSOLE.9.sock"));
}

}  // namespace
}  // namespace qv::platform
