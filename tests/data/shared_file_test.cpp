// Locked shared-file access: the retry rule and its counter, the lock around
// a record update, and the fatal errors.
#include "data/shared_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "data/data_state.h"
#include "data/isam/isam.h"
#include "data/lock_retry.h"
#include "platform/clock.h"
#include "platform/console_backend.h"
#include "platform/fault_file_system.h"
#include "platform/memory_file_system.h"
#include "testsupport/recording_reporter.h"

namespace qv {
namespace {

using platform::FsOp;

// A fake clock that lets the test look at the world at every pause, blind
// or waiting on a lock.
class HookedClock : public platform::FakeClock {
 public:
  void SleepMs(std::int32_t delay_ms) override {
    if (on_sleep) on_sleep();
    ++sleeps;
    FakeClock::SleepMs(delay_ms);
  }
  platform::WaitResult WaitReadable(std::span<const platform::WaitSource> sources,
                                    std::int32_t timeout_ms) override {
    if (on_sleep) on_sleep();
    ++waits;
    return FakeClock::WaitReadable(sources, timeout_ms);
  }
  std::function<void()> on_sleep;
  int sleeps = 0;
  int waits = 0;
};

// Refuses the first `denials` opens with "access denied", as DOS does while
// another node holds a file in a conflicting mode.
class DenyingFs : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int Open(std::string_view p, std::uint8_t m, std::unique_ptr<platform::File>& out) override {
    ++opens;
    if (opens <= denials) return platform::kDosAccessDenied;
    return target().Open(p, m, out);
  }
  int denials = 0;
  int opens = 0;
};

std::string Corner(const platform::Console& c) {
  std::string s;
  for (int col = kLockCounterCol; col <= platform::kScreenColumns; ++col) s.push_back(c.CellAt(1, col).ch);
  return s;
}

struct Rec {
  std::uint8_t bytes[10];
};

class QvFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Data().File.Reset();
    IsamResetEngine();
    ASSERT_GT(BTInitIsam(MsNet, 0x40000000, 0), 0);
    std::vector<std::uint8_t> data(50);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(mem.WriteAll("C:\\SHARED.DAT", data), 0);
    console.FastWrite("ABCDEFGHIJKLMNOP", 1, kLockCounterCol, 0x07);
    clock.on_sleep = [this] {
      const std::string now = Corner(console);
      if (corners.empty() || corners.back() != now) corners.push_back(now);
      counter_attr = console.CellAt(1, kLockCounterCol).attr;
    };
  }
  void TearDown() override { IsamResetEngine(); }

  // Runs `f`, which must end the program; returns the one report.

  platform::MemoryFileSystem mem;
  platform::ScopedFs scoped_fs{mem};
  HookedClock clock;
  platform::ScopedClock scoped_clock{clock};
  platform::ScreenConsole console;
  platform::ScopedConsole scoped_console{console};
  test::RecordingReporter reporter;
  // The corner as seen at the pauses. The counter writes only its own text
  // over the saved cells, so the end of the old contents shows after it.
  std::vector<std::string> corners;
  std::uint8_t counter_attr = 0;
};

TEST_F(QvFileTest, ReadsAndRewritesRecordsByNumber) {
  FileVar f;
  OpenFile(f, "C:\\SHARED.DAT", 10);
  EXPECT_EQ(Data().File.FileMode, ShareMode);
  Rec r{};
  ReadFile(f, 2, r, true);
  EXPECT_EQ(r.bytes[0], 20);
  r.bytes[0] = 0xEE;
  WriteFile(f, 2, r);
  ReadFile(f, 2, r, false);
  EXPECT_EQ(r.bytes[0], 0xEE);
  EXPECT_EQ(r.bytes[9], 29);
  CloseFile(f);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(reporter.reports.empty());
  EXPECT_EQ(clock.waited_ms(), 0);
}

TEST_F(QvFileTest, AccessDeniedIsRetriedWithTheCounterThenTheCornerIsRestored) {
  DenyingFs denying(mem);
  denying.denials = 3;
  platform::ScopedFs use(denying);
  FileVar f;
  OpenFile(f, "C:\\SHARED.DAT", 10);
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(denying.opens, 4);
  // Each pause shows the count of failures before it, starting at 0.
  ASSERT_GE(corners.size(), 3u);
  EXPECT_EQ(corners[0], "Lock retry #0NOP");
  EXPECT_EQ(corners[1], "Lock retry #1NOP");
  EXPECT_EQ(corners[2], "Lock retry #2NOP");
  EXPECT_EQ(counter_attr, kLockCounterAttr);
  EXPECT_EQ(Corner(console), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(console.CellAt(1, kLockCounterCol).attr, 0x07);
  EXPECT_EQ(Data().File.Retries, 0);
  // Three pauses of 500..999 ms, each rounded up to whole ticks.
  EXPECT_GE(clock.waited_ms(), 3 * 500);
  EXPECT_LE(clock.waited_ms(), 3 * 1100);
}

TEST_F(QvFileTest, GivesUpAfterFiftyPausesWithUnableToLock) {
  DenyingFs denying(mem);
  denying.denials = 1000;
  platform::ScopedFs use(denying);
  FileVar f;
  const auto report = reporter.ExpectFatal([&] { OpenFile(f, "C:\\SHARED.DAT", 10); }, 1);
  EXPECT_EQ(report.kind, "logfatal");
  EXPECT_EQ(report.text, "Unable to lock file C:\\SHARED.DAT");
  EXPECT_EQ(report.code, platform::kDosAccessDenied);
  EXPECT_EQ(report.os_detail, mem.ToNative("C:\\SHARED.DAT") + ": Permission denied");
  EXPECT_EQ(denying.opens, 51);
  EXPECT_EQ(corners.back(), "Lock retry #49OP");
}

// A directory is refused as "access denied" too, but it is nobody's lock.
TEST_F(QvFileTest, ADirectoryUnderTheNameStopsAtOnceWithoutRetries) {
  ASSERT_EQ(mem.MakeDirs("C:\\NODEINFO.DAT"), 0);
  FileVar f;
  const auto report = reporter.ExpectFatal([&] { OpenFile(f, "C:\\NODEINFO.DAT", 10); }, 1);
  EXPECT_EQ(report.text, "Error opening file C:\\NODEINFO.DAT");
  EXPECT_EQ(report.code, platform::kDosAccessDenied);
  EXPECT_EQ(report.os_detail, mem.ToNative("C:\\NODEINFO.DAT") + ": Is a directory");
  EXPECT_EQ(clock.waited_ms(), 0);
}

TEST_F(QvFileTest, AMissingFileStopsAtOnceWithoutRetries) {
  FileVar f;
  const auto report = reporter.ExpectFatal([&] { OpenFile(f, "C:\\NOFILE.DAT", 10); }, 1);
  EXPECT_EQ(report.text, "Error opening file C:\\NOFILE.DAT");
  EXPECT_EQ(report.code, platform::kDosFileNotFound);
  // The sysop's side: the file's Linux path and the system's reason.
  EXPECT_EQ(report.os_detail, mem.ToNative("C:\\NOFILE.DAT") + ": No such file or directory");
  EXPECT_EQ(clock.waited_ms(), 0);
}

TEST_F(QvFileTest, EveryOtherErrorIsFatalWithItsOwnText) {
  struct Case {
    const char* name;
    FsOp op;  // the operation that fails (kAny: none; the read is short)
    int code;
    bool write;
    const char* text;
    int expected_code;
    const char* reason;  // after the path in the report's detail
  };
  const Case cases[] = {
      {"seek", FsOp::kSeek, platform::kDosSeekError, false, "Error seeking file ", platform::kDosSeekError,
       "Invalid argument"},
      {"read", FsOp::kRead, platform::kDosReadFault, false, "Error reading file ", platform::kDosReadFault,
       "Input/output error"},
      {"write", FsOp::kWrite, platform::kDosDiskFull, true, "Error writing file ", platform::kDosDiskFull,
       "No space left on device"},
      {"short read", FsOp::kAny, 0, false, "Error reading file ", 100,
       "the file ends before the data asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reporter.reports.clear();
    platform::FaultFileSystem faulty(mem);
    platform::ScopedFs use(faulty);
    FileVar f;
    OpenFile(f, "C:\\SHARED.DAT", 10);
    if (c.op != FsOp::kAny) faulty.FailNth(c.op, 1, c.code);
    Rec r{};
    const std::int32_t rec_no = c.op == FsOp::kAny ? 5 : 1;  // record 5 lies past the 50 bytes
    const auto report =
        reporter.ExpectFatal([&] { c.write ? WriteFile(f, rec_no, r) : ReadFile(f, rec_no, r, false); }, 1);
    EXPECT_EQ(report.text, std::string(c.text) + "C:\\SHARED.DAT");
    EXPECT_EQ(report.code, c.expected_code);
    EXPECT_EQ(report.os_detail, mem.ToNative("C:\\SHARED.DAT") + ": " + c.reason);
  }
  EXPECT_EQ(clock.waited_ms(), 0);
  // The failed write changed nothing.
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(mem.ReadAll("C:\\SHARED.DAT", data));
  EXPECT_EQ(data[10], 10);
}

TEST_F(QvFileTest, ARecordLockedElsewhereIsTakenTheMomentItIsReleased) {
  FileVar mine, other;
  OpenFile(mine, "C:\\SHARED.DAT", 10);
  OpenFile(other, "C:\\SHARED.DAT", 10);
  Rec r{};
  ReadFile(other, 3, r, true);  // the other node starts an update of record 3
  // It ends it during the engine's attempt (300 ms), during the first retry's
  // pause (1000 ms, after the 704 ms attempt), or well into the retries.
  for (const std::int64_t after_ms : {300, 1000, 3000}) {
    SCOPED_TRACE(after_ms);
    const std::int64_t released_at_ms = clock.MonotonicMs() + after_ms;
    corners.clear();
    clock.At(released_at_ms, [&] { WriteFile(other, 3, r); });
    Rec got{};
    ReadFile(mine, 3, got, true);
    EXPECT_EQ(got.bytes[0], 30);
    EXPECT_EQ(clock.MonotonicMs(), released_at_ms);
    EXPECT_EQ(Corner(console), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(Data().File.Retries, 0);
    if (after_ms >= 3000) {
      ASSERT_GE(corners.size(), 3u);
      EXPECT_EQ(corners[1], "Lock retry #0NOP");
      EXPECT_EQ(corners[2], "Lock retry #1NOP");
    } else if (after_ms == 300) {
      EXPECT_EQ(corners, std::vector<std::string>{"ABCDEFGHIJKLMNOP"});  // no retry shown
    }
    // Now this handle holds record 3: the other one waits for it.
    EXPECT_FALSE(BTIsamLockRecord(30, 10, *other.Handle, 0, 0));
    WriteFile(mine, 3, got);
    ReadFile(other, 3, r, true);
  }
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(QvFileTest, ARecordNeverReleasedGivesUpAfterFiftyPausesSpentOnTheLock) {
  FileVar mine, other;
  OpenFile(mine, "C:\\SHARED.DAT", 10);
  OpenFile(other, "C:\\SHARED.DAT", 10);
  Rec r{};
  ReadFile(other, 3, r, true);
  const std::int64_t start_ms = clock.MonotonicMs();
  const auto report = reporter.ExpectFatal([&] { ReadFile(mine, 3, r, true); }, 1);
  EXPECT_EQ(report.kind, "logfatal");
  EXPECT_EQ(report.text, "Unable to lock file C:\\SHARED.DAT");
  EXPECT_EQ(report.code, 10335);
  EXPECT_EQ(report.os_detail, mem.ToNative("C:\\SHARED.DAT") + ": still locked by another program after 50 retries");
  EXPECT_EQ(corners.back(), "Lock retry #49OP");
  // 51 engine attempts of 704 ms and 50 pauses of 500..999 ms (whole ticks),
  // all of it waiting on the lock: nothing slept blind.
  const std::int64_t spent_ms = clock.MonotonicMs() - start_ms;
  EXPECT_GE(spent_ms, 51 * 704 + 50 * 500);
  EXPECT_LE(spent_ms, 51 * 704 + 50 * 1100);
  EXPECT_EQ(clock.waited_ms(), spent_ms);
  EXPECT_GE(clock.waits, 51 + 50);
  EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(QvFileTest, ARecordThisHandleHoldsAlreadyIsRetriedWithPausesThenGivesUp) {
  FileVar f;
  OpenFile(f, "C:\\SHARED.DAT", 10);
  Rec r{};
  ReadFile(f, 3, r, true);
  // Locking it again overlaps the handle's own lock: no wait can cure that,
  // yet every attempt and pause takes its time (a spin would never end on
  // the fake clock) and the give-up comes as for a lock held elsewhere.
  const auto report = reporter.ExpectFatal([&] { ReadFile(f, 3, r, true); }, 1);
  EXPECT_EQ(report.text, "Unable to lock file C:\\SHARED.DAT");
  EXPECT_EQ(report.code, 10335);
  EXPECT_EQ(corners.back(), "Lock retry #49OP");
  EXPECT_GE(clock.waited_ms(), 51 * 704 + 50 * 500);
  EXPECT_LE(clock.waited_ms(), 51 * 704 + 50 * 1100);
}

TEST_F(QvFileTest, WriteWithoutAnEarlierLockReleasesSilently) {
  FileVar f;
  OpenFile(f, "C:\\SHARED.DAT", 10);
  Rec r{};
  ReadFile(f, 1, r, false);
  WriteFile(f, 1, r);
  EXPECT_TRUE(reporter.reports.empty());
  EXPECT_EQ(clock.waited_ms(), 0);
  EXPECT_EQ(Data().File.Retries, 0);
}

TEST_F(QvFileTest, WithoutANetworkALockedReadNeverWaits) {
  IsamResetEngine();
  ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
  FileVar mine, other;
  OpenFile(mine, "C:\\SHARED.DAT", 10);
  OpenFile(other, "C:\\SHARED.DAT", 10);
  ASSERT_EQ(other.Handle->Lock(30, 10), 0);
  Rec r{};
  ReadFile(mine, 3, r, true);
  EXPECT_EQ(r.bytes[0], 30);
  EXPECT_EQ(clock.waited_ms(), 0);
}

TEST_F(QvFileTest, TFileReadsChunksAtBytesAndRecords) {
  TFile t;
  OpenFile(t.F, "C:\\SHARED.DAT", 1);
  t.RecSize = 7;
  std::uint8_t buf[3];
  t.SeekRec(2);
  t.Read(buf, 3);
  EXPECT_EQ(buf[0], 14);
  t.Seek(48);
  const auto report = reporter.ExpectFatal([&] { t.Read(buf, 3); }, 1);
  EXPECT_EQ(report.text, "Error reading file C:\\SHARED.DAT");
}

TEST(QvDelay, WaitsWholeTicksPlusOne) {
  struct Case {
    std::int32_t ms;
    std::int32_t start_ms_into_tick;
    std::int32_t ticks;
  };
  const Case cases[] = {{0, 0, 1},    {0, 40, 1},    {54, 0, 1}, {55, 0, 2},
                        {500, 0, 10}, {500, 30, 10}, {-5, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    platform::FakeClock clock(100, 3600);  // 3600 s is exactly tick 65520
    platform::ScopedClock use(clock);
    clock.AdvanceMs(c.start_ms_into_tick);
    const std::int32_t start = clock.Ticks();
    QvDelay(c.ms);
    EXPECT_EQ(clock.Ticks() - start, c.ticks);
    // It returned within one look at the clock (5 ms) of the tick it waited for.
    platform::FakeClock earlier(100, 3600);
    earlier.AdvanceMs(c.start_ms_into_tick + clock.waited_ms() - 5);
    EXPECT_EQ(earlier.Ticks() - start, c.ticks - 1);
  }
}

TEST(QvDelay, CountsAcrossMidnight) {
  platform::FakeClock clock(100, 86399);
  platform::ScopedClock use(clock);
  clock.AdvanceMs(900);
  QvDelay(500);
  EXPECT_EQ(clock.Today(), 101);
  EXPECT_EQ(clock.Ticks(), 8);  // two ticks before midnight, eight after
}

TEST(QvDelay, RetryPausesStayInRange) {
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t ms = RandomRetryDelayMs();
    ASSERT_GE(ms, 500);
    ASSERT_LE(ms, 999);
  }
}

}  // namespace
}  // namespace qv
