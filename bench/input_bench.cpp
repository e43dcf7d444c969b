// The key reader on the real clock.
//
//  - Idle: a door waiting 60 seconds for a key, for a local caller (the
//    sysop's keyboard, no line) and for a remote caller on a line (a pipe
//    the wait can watch). Reported: CPU time over wall time, in percent of
//    one core; the budget is 0.05 %. The node's record is re-read from a real
//    NODEINFO.DAT every 10 seconds, as in a visit.
//  - Echo: keystroke to echo through the field editor for a remote ANSI
//    caller, each key written into the line and timed until the editor's
//    first byte for it leaves; median and 99th percentile in microseconds.
//
// The line is measured here with the operating system directly (pipe, poll,
// getrusage): this program is the measuring instrument, not part of the door.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "comm/caller_ops.h"
#include "comm/caller_ops_local.h"
#include "records/flags.h"
#include "data/isam/isam.h"
#include "input/char_sets.h"
#include "input/key_reader.h"
#include "input/field_editor.h"
#include "output/display_setup.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "platform/clock.h"
#include "platform/console_memory.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"
#include "input/input_state.h"

namespace qv {
namespace {

using SteadyClock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The caller's line: a pipe, read one byte at a time without blocking.
struct PipeLine {
  int rd = -1;
  int wr = -1;
  int pending = -1;
  // Echo timing: the key being timed and when the first byte after it left.
  std::atomic<int> current{-1};
  std::vector<SteadyClock::time_point> echoed;
  std::atomic<int> echoes{0};
};
PipeLine g_line;

bool Fill() {
  if (g_line.pending >= 0) return true;
  unsigned char c = 0;
  if (read(g_line.rd, &c, 1) == 1) g_line.pending = c;
  return g_line.pending >= 0;
}
char PipeCharIn() {
  if (!Fill()) return 0;
  const char c = static_cast<char>(g_line.pending);
  g_line.pending = -1;
  return c;
}
bool PipeCharWaiting(char& Ch) {
  if (!Fill()) return false;
  Ch = static_cast<char>(g_line.pending);
  return true;
}
bool PipeCommPressed() { return Fill(); }
bool PipeOnline() { return true; }
void PipeAsyncWrite(std::string_view) {
  const int key = g_line.current.load();
  if (key >= 0 && key < static_cast<int>(g_line.echoed.size()) &&
      g_line.echoed[key] == SteadyClock::time_point{}) {
    g_line.echoed[key] = SteadyClock::now();
    g_line.echoes.fetch_add(1);
  }
}
void PipeCharOut(char) {}

// A visit as start-up leaves it: display bound, node record on disk.
class Visit60 {
 public:
  explicit Visit60(bool remote) {
    ResetVisitState();
    Out().Reset();
    Out().Display.Reset();
    Comm().Reset();
    Input().Keys.Reset();
    Data().NodeInfo.Reset();
    platform::SetConsole(&console_);

    char tmpl[] = "/tmp/qvinputbenchXXXXXX";
    dir_ = mkdtemp(tmpl);
    std::string dos = dir_;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    IsamResetEngine();
    BTInitIsam(MsNet, 0x40000000, 0);
    Visit().MqConfig.NodeInfoPath = dos + "\\";
    Visit().MqConfig.NodeId = 1;
    OpenNodeInfoFile();
    ReadNInfo(false);
    VisitState& v = Visit();
    v.NInfo.nFlags = niScreenWrite | niKybd;
    v.NInfo.NodeStatus = nsLoggedIn;
    v.NInfo.TimeOff = {static_cast<std::uint16_t>(platform::Today() + 1), 0};
    WriteNInfo();

    if (remote) {
      int fds[2];
      if (pipe(fds) != 0) std::abort();
      fcntl(fds[0], F_SETFL, O_NONBLOCK);
      g_line.rd = fds[0];
      g_line.wr = fds[1];
      CommOperations ops = LocalOperations();
      ops.CharIn = PipeCharIn;
      ops.CharWaiting = PipeCharWaiting;
      ops.CommPressed = PipeCommPressed;
      ops.Online = PipeOnline;
      ops.AsyncWrite = PipeAsyncWrite;
      ops.CharOut = PipeCharOut;
      InstallCommOperations(ops);
      KeyReaderHooks().CallerWaitSource = [] {
        return platform::WaitSource{g_line.rd, [] { return Fill(); }};
      };
    } else {
      gfFlagOn(gfOnLocally);
      MakeLocalActive();
    }
    // The prompt texts the editor and the warnings use (no prompt file here).
    DisplaySourceHooks().GetText = [](std::uint16_t n) -> std::string {
      switch (n) {
        case 1:
          return "@0B@";
        case 2:
          return "@1F@";
        case 3:
          return "@07@";
        case 4:
          return "[ ]";
        default:
          return "prompt " + std::to_string(n);
      }
    };
    InitDisplayScreen();
    ResetPage();
    Out().Display.AnsiEnable = true;
  }
  ~Visit60() {
    Data().NodeInfo.Reset();
    IsamResetEngine();
    Out().Reset();
    platform::SetConsole(nullptr);
    if (g_line.rd >= 0) close(g_line.rd);
    if (g_line.wr >= 0) close(g_line.wr);
    g_line.rd = g_line.wr = g_line.pending = -1;
    std::system(("rm -rf " + dir_).c_str());
  }
  platform::MemoryConsole& console() { return console_; }

 private:
  platform::MemoryConsole console_;
  std::string dir_;
};

constexpr int kIdleSeconds = 60;

void ReportIdle(benchmark::State& state, double cpu_s, double wall_s) {
  state.counters["wall_s"] = wall_s;
  state.counters["cpu_ms"] = cpu_s * 1000;
  state.counters["cpu_pct_of_core"] = 100.0 * cpu_s / wall_s;
}

void BM_IdleWaitLocal(benchmark::State& state) {
  for (auto _ : state) {
    Visit60 visit(false);
    // The sysop's key comes after a minute.
    visit.console().PushKeyAt(platform::CurrentClock().MonotonicMs() + kIdleSeconds * 1000 - 500,
                              platform::KeyWordForChar('k'));
    const double cpu0 = CpuSeconds();
    const auto t0 = SteadyClock::now();
    char ch = 0;
    const bool got = GetKey(ch);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - t0).count();
    if (!got) state.SkipWithError("no key");
    ReportIdle(state, CpuSeconds() - cpu0, wall);
  }
}

void BM_IdleWaitRemote(benchmark::State& state) {
  for (auto _ : state) {
    Visit60 visit(true);
    std::thread caller([] {
      std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
      const char k = 'k';
      (void)!write(g_line.wr, &k, 1);
    });
    const double cpu0 = CpuSeconds();
    const auto t0 = SteadyClock::now();
    char ch = 0;
    const bool got = GetKey(ch);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - t0).count();
    // The caller thread slept the whole time, so the process's CPU time is
    // the door's.
    const double cpu = CpuSeconds() - cpu0;
    caller.join();
    if (!got || ch != 'k') state.SkipWithError("no key");
    ReportIdle(state, cpu, wall);
  }
}

void BM_KeystrokeToEcho(benchmark::State& state) {
  constexpr int kKeys = 2000;
  for (auto _ : state) {
    Visit60 visit(true);
    g_line.echoed.assign(kKeys, {});
    g_line.echoes = 0;
    g_line.current = -1;
    std::vector<SteadyClock::time_point> sent(kKeys);
    std::thread caller([&sent] {
      for (int i = 0; i < kKeys; ++i) {
        // A letter, then a backspace over it, so the field never fills.
        const char k = (i % 2 == 0) ? 'x' : '\b';
        g_line.current = i;
        sent[i] = SteadyClock::now();
        (void)!write(g_line.wr, &k, 1);
        while (g_line.echoes.load() <= i) std::this_thread::sleep_for(std::chrono::microseconds(20));
        // Let the editor finish the key's other bytes and wait again.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      g_line.current = -1;
      const char cr = '\r';
      (void)!write(g_line.wr, &cr, 1);
    });
    std::string s;
    EditStringPrim("Name: ", std::string(40, 'X'), DefEdit, AnyCharSet, s);
    caller.join();
    std::vector<double> us(kKeys);
    for (int i = 0; i < kKeys; ++i)
      us[i] = std::chrono::duration<double, std::micro>(g_line.echoed[i] - sent[i]).count();
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[kKeys / 2];
    state.counters["p99_us"] = us[kKeys * 99 / 100];
    state.counters["max_us"] = us.back();
  }
}

BENCHMARK(BM_IdleWaitLocal)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IdleWaitRemote)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_KeystrokeToEcho)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qv
