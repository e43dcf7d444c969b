// The hang-up signals: noted, waking the system clock's waits once, SIGPIPE
// ignored here and given back to the programs started from here.
#include "platform/hang_up_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/process.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

class HangUpSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InstallHangUpSignals());
    ForgetHangUpSignal();
    ASSERT_EQ(pipe2(never_, O_CLOEXEC), 0);
  }
  void TearDown() override {
    ForgetHangUpSignal();
    close(never_[0]);
    close(never_[1]);
  }
  // Milliseconds a wait of the system clock on a pipe nobody writes took.
  std::int64_t WaitMs(std::int32_t timeout_ms, WaitResult& result) {
    const WaitSource source[] = {{never_[0], nullptr}};
    const auto start = std::chrono::steady_clock::now();
    result = SystemClock().WaitReadable(source, timeout_ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
  }

  int never_[2] = {-1, -1};
};

TEST_F(HangUpSignalsTest, SignalWakesABlockedWaitOnceAndIsKept) {
  for (const auto& [sig, name] : {std::pair{SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(name);
    ForgetHangUpSignal();
    EXPECT_FALSE(HangUpSignalled());
    // From outside, while the wait blocks in its poll.
    std::thread sender([sig = sig] {
      std::this_thread::sleep_for(50ms);
      kill(getpid(), sig);
    });
    WaitResult result{};
    const std::int64_t took = WaitMs(20000, result);
    sender.join();
    EXPECT_EQ(result, WaitResult::kReady);
    EXPECT_LT(took, 5000);
    EXPECT_TRUE(HangUpSignalled());
    EXPECT_EQ(HangUpSignal(), sig);
    EXPECT_EQ(SignalName(sig), name);
    // Woken once: the next wait runs to its deadline, it does not spin.
    EXPECT_GE(WaitMs(100, result), 90);
    EXPECT_EQ(result, WaitResult::kTimeout);
  }
}

TEST_F(HangUpSignalsTest, TheFirstSignalIsTheOneKept) {
  raise(SIGHUP);
  raise(SIGTERM);
  EXPECT_EQ(HangUpSignal(), SIGHUP);
  // A wait with nothing to watch and no deadline still ends at once.
  EXPECT_EQ(SystemClock().WaitReadable({}, -1), WaitResult::kTimeout);
}

TEST_F(HangUpSignalsTest, ReaderGoneIsAnErrorNotTheEndOfTheProgram) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  close(p[0]);
  errno = 0;
  EXPECT_EQ(write(p[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(p[1]);
  EXPECT_FALSE(HangUpSignalled());
}

TEST_F(HangUpSignalsTest, ShellCommandsGetTheDefaultSigpipeBack) {
  // SigIgn is the mask of ignored signals, in hexadecimal; SIGPIPE is 13.
  const ShellResult r = RunShellCommand(
      "m=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status); [ $(( 0x$m & 0x1000 )) -eq 0 ]", true);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
}  // namespace qv::platform
