// The byte-range lock primitive of each network variant: attempts, waits and
// timeouts on the fake clock, and real conflicts between two opens.
#include "data/isam/isam_lock.h"

#include <gtest/gtest.h>

#include "data/isam/isam.h"
#include "platform/clock.h"
#include "platform/memory_file_system.h"

namespace qv {
namespace {

// A file whose lock attempts fail until `succeed_at` (0 = never).
class LockCountingFile : public platform::File {
 public:
  explicit LockCountingFile(int succeed_at) : succeed_at_(succeed_at) {}
  int Seek(std::uint64_t) override { return 0; }
  std::uint64_t Tell() const override { return 0; }
  int Size(std::uint64_t& s) override {
    s = 0;
    return 0;
  }
  int Read(void*, std::size_t, std::size_t& got) override {
    got = 0;
    return 0;
  }
  int Write(const void*, std::size_t) override { return 0; }
  int Truncate() override { return 0; }
  int Lock(std::uint64_t, std::uint64_t) override {
    ++attempts;
    return attempts == succeed_at_ ? platform::kDosOk : platform::kDosAccessDenied;
  }
  int Unlock(std::uint64_t, std::uint64_t) override {
    ++unlocks;
    return platform::kDosOk;
  }
  int Sync() override { return 0; }

  int attempts = 0;
  int unlocks = 0;

 private:
  int succeed_at_;
};

TEST(IsamLockRecord, WaitsOfEachVariantEndTheMomentTheLockIsReleased) {
  // released_at_ms < 0: the other node never lets go.
  struct Case {
    NetSupportType net;
    std::int32_t timeout_ms;
    std::int32_t delay_ms;
    std::int64_t released_at_ms;
    bool ok;
    std::int64_t waited_ms;
  };
  const Case cases[] = {
      {NoNet, 768, 64, -1, true, 0},
      // DOS locks: the 12 attempts of 768 ms at 64 ms span 11 delays.
      {MsNet, 768, 64, -1, false, 11 * 64},
      {MsNet, 3072, 64, -1, false, 47 * 64},
      {MsNet, 0, 64, -1, false, 0},
      {MsNet, 768, 0, -1, false, 0},  // no delay: the attempts take no time
      // Released between two attempts' moments: taken then, not at the next.
      {MsNet, 768, 64, 100, true, 100},
      {MsNet, 768, 64, 11 * 64, true, 11 * 64},       // at the last attempt
      {MsNet, 768, 64, 11 * 64 + 1, false, 11 * 64},  // just too late
      // NetWare: the server queues for 768 div 55 = 13 ticks, then the
      // client's attempts at counts 64..704 span 10 delays.
      {Novell, 768, 64, -1, false, 13 * 55 + 10 * 64},
      {Novell, 768, 64, 55, true, 55},
      {Novell, 768, 64, 900, true, 900},  // during the client's retries
      {Novell, 0, 64, -1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.net << " " << c.timeout_ms << "/" << c.delay_ms << " released at "
                                    << c.released_at_ms);
    platform::MemoryFileSystem fs;
    platform::FakeClock clock;
    platform::ScopedClock use(clock);
    fs.WriteAll("C:\\SHARED.DAT", std::string(200, 'x'));
    std::unique_ptr<platform::File> holder;
    std::unique_ptr<platform::File> waiter;
    ASSERT_EQ(fs.Open("C:\\SHARED.DAT", platform::kModeSharedReadWrite, holder), 0);
    ASSERT_EQ(fs.Open("C:\\SHARED.DAT", platform::kModeSharedReadWrite, waiter), 0);
    ASSERT_EQ(holder->Lock(105, 1), 0);
    if (c.released_at_ms >= 0) clock.At(c.released_at_ms, [&] { EXPECT_EQ(holder->Unlock(105, 1), 0); });
    EXPECT_EQ(IsamLockRecord(c.net, 100, 10, *waiter, c.timeout_ms, c.delay_ms), c.ok);
    EXPECT_EQ(clock.waited_ms(), c.waited_ms);
    if (c.net != NoNet) {
      // Held exactly when granted: the holder's own range conflicts with it.
      EXPECT_EQ(IsamUnLockRecord(c.net, 100, 10, *waiter), c.ok);
    }
  }
}

// What waiting cannot cure (a bad range, a range this handle holds) fails,
// but takes the time the attempts would, so that no caller's retry spins.
TEST(IsamLockRecord, ARefusalNoWaitCuresStillTakesTheWaitsTime) {
  platform::MemoryFileSystem fs;
  platform::FakeClock clock;
  platform::ScopedClock use(clock);
  fs.WriteAll("C:\\SHARED.DAT", std::string(200, 'x'));
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(fs.Open("C:\\SHARED.DAT", platform::kModeSharedReadWrite, f), 0);
  ASSERT_TRUE(IsamLockRecord(MsNet, 100, 10, *f, 0, 64));
  EXPECT_FALSE(IsamLockRecord(MsNet, 105, 1, *f, 768, 64));  // overlaps its own lock
  EXPECT_EQ(clock.waited_ms(), 11 * 64);
  EXPECT_FALSE(IsamLockRecord(MsNet, -1, 10, *f, 768, 64));
  EXPECT_FALSE(IsamLockRecord(Novell, 10, 0, *f, 0, 64));  // a single attempt: no time
  EXPECT_FALSE(IsamWaitLockRecord(Novell, 10, -5, *f, 500));
  EXPECT_EQ(clock.waited_ms(), 2 * 11 * 64 + 500);
}

TEST(IsamLockRecord, APauseWaitOnTheLockFollowsTheNetworkVariant) {
  platform::FakeClock clock;
  platform::ScopedClock use(clock);
  LockCountingFile never(0);
  EXPECT_TRUE(IsamWaitLockRecord(NoNet, 10, 4, never, 500));  // nothing is locked
  EXPECT_EQ(never.attempts, 0);
  EXPECT_FALSE(IsamWaitLockRecord(MsNet, 10, 4, never, 500));
  EXPECT_EQ(clock.waited_ms(), 500);
  LockCountingFile free_now(1);
  EXPECT_TRUE(IsamWaitLockRecord(Novell, 10, 4, free_now, 500));
  EXPECT_EQ(clock.waited_ms(), 500);  // no further wait
}

TEST(IsamLockRecord, ConflictBetweenTwoOpensUntilReleased) {
  platform::MemoryFileSystem fs;
  platform::ScopedFs use_fs(fs);
  platform::FakeClock clock;
  platform::ScopedClock use_clock(clock);
  fs.WriteAll("C:\\SHARED.DAT", std::string(64, 'x'));
  std::unique_ptr<platform::File> a;
  std::unique_ptr<platform::File> b;
  ASSERT_EQ(fs.Open("C:\\SHARED.DAT", platform::kModeSharedReadWrite, a), 0);
  ASSERT_EQ(fs.Open("C:\\SHARED.DAT", platform::kModeSharedReadWrite, b), 0);

  IsamResetEngine();
  BTInitIsam(MsNet, 0x40000000, 0);
  ASSERT_TRUE(BTIsamLockRecord(10, 4, *a, IsamLockTimeOut, IsamDelayBetwLocks));
  EXPECT_FALSE(BTIsamLockRecord(12, 4, *b, IsamLockTimeOut, IsamDelayBetwLocks));
  EXPECT_EQ(clock.waited_ms(), 11 * 64);
  EXPECT_TRUE(BTIsamLockRecord(14, 4, *b, 0, IsamDelayBetwLocks));  // a range nobody holds
  EXPECT_TRUE(BTIsamUnLockRecord(10, 4, *a));
  EXPECT_TRUE(BTIsamLockRecord(10, 4, *b, 0, IsamDelayBetwLocks));
  EXPECT_FALSE(BTIsamUnLockRecord(10, 5, *b));  // not the range that is held
  IsamResetEngine();

  // Without a network every lock succeeds and nothing is locked.
  BTInitIsam(NoNet, 0x40000000, 0);
  EXPECT_TRUE(BTIsamLockRecord(10, 4, *a, IsamLockTimeOut, IsamDelayBetwLocks));
  IsamResetEngine();
}

}  // namespace
}  // namespace qv
