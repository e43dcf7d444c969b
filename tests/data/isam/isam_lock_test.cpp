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

TEST(IsamLockRecord, AttemptsAndWaitsOfEachVariant) {
  struct Case {
    NetSupportType net;
    std::int32_t timeout_ms;
    std::int32_t delay_ms;
    int succeed_at;
    bool ok;
    int attempts;
    std::int64_t waited_ms;
  };
  const Case cases[] = {
      {NoNet, 768, 64, 0, true, 0, 0},
      {MsNet, 768, 64, 0, false, 12, 11 * 64},
      {MsNet, 3072, 64, 0, false, 48, 47 * 64},
      {MsNet, 0, 64, 0, false, 1, 0},
      {MsNet, 768, 64, 3, true, 3, 2 * 64},
      {MsNet, 768, 0, 0, false, 768, 0},  // no delay: still ends
      // NetWare: the server waits 768 div 55 = 13 ticks, then the client
      // retries at counts 64..704.
      {Novell, 768, 64, 0, false, 1 + 13 + 11, 13 * 55 + 10 * 64},
      {Novell, 768, 64, 2, true, 2, 55},
      {Novell, 0, 64, 0, false, 1, 0},
  };
  for (const Case& c : cases) {
    platform::FakeClock clock;
    platform::ScopedClock use(clock);
    LockCountingFile f(c.succeed_at);
    EXPECT_EQ(IsamLockRecord(c.net, 100, 10, f, c.timeout_ms, c.delay_ms), c.ok)
        << c.net << " " << c.timeout_ms;
    EXPECT_EQ(f.attempts, c.attempts) << c.net << " " << c.timeout_ms;
    EXPECT_EQ(clock.waited_ms(), c.waited_ms) << c.net << " " << c.timeout_ms;
    EXPECT_TRUE(IsamUnLockRecord(c.net, 100, 10, f));
    EXPECT_EQ(f.unlocks, c.net == NoNet ? 0 : 1);
  }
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
