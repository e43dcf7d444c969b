// Output to a remote caller through the modem driver (AsyncWrite, the output
// limit of a UART profile, 256 bytes) on the real clock: a 4 KB screen at a
// time to a reader that takes everything as soon as it arrives, on a pipe
// (QVSTDIO) and on a loopback TCP socket (QVSOCKET, telnet). Reported: bytes
// per second. Bytes a line reports as not yet gone count against the limit,
// and the driver looks for room again a timer tick (55 ms) later: a line that
// holds back a few hundred bytes for a moment shows here as a few kilobytes
// a second (a socket's small writes wait in the kernel for the reader's
// delayed acknowledgement).
//
// The lines are set up with the operating system directly (pipe, socket,
// threads): this program is the measuring instrument, not part of the door.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/caller_ops.h"
#include "modem/modem_driver.h"
#include "platform/caller_device.h"
#include "records/visit_state.h"

namespace qv {
namespace {

constexpr std::size_t kScreenBytes = 4096;

// Reads `fd` until its end, counting.
class Reader {
 public:
  explicit Reader(int fd)
      : fd_(fd), thread_([this] {
          char buf[65536];
          for (;;) {
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            got_ += n;
          }
        }) {}
  ~Reader() {
    shutdown(fd_, SHUT_RDWR);  // a socket; for a pipe the writer's close ends it
    thread_.join();
    close(fd_);
  }

 private:
  int fd_;
  std::atomic<long> got_{0};
  std::thread thread_;
};

void Run(benchmark::State& state, const std::function<std::unique_ptr<platform::CallerDevice>()>& open) {
  Modem().Reset();
  Visit().MqConfig.ModemProfile.CommPort = 1;
  Visit().MqConfig.ModemProfile.InterfaceType = iSerial;
  Modem().OpenDevice = [&open](int, std::int32_t, int&) { return open(); };
  if (!AsyncOpen(38400) || !InstallCommOperations(ModemOperations())) {
    state.SkipWithError("the line did not open");
    return;
  }
  const std::string screen(kScreenBytes, 'x');
  for (auto _ : state) AsyncWrite(screen);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
  Modem().Reset();
}

void BM_ScreenToAPipe(benchmark::State& state) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return state.SkipWithError("no pipe");
  {
    Reader reader(out[0]);
    Run(state, [&] {
      int status = 0;
      return platform::OpenStdioDevice(in[0], out[1], 38400, status);
    });
    close(out[1]);
  }
  close(in[0]);
  close(in[1]);
}

void BM_ScreenToATelnetSocket(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return state.SkipWithError("no socket");
  }
  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return state.SkipWithError("no connection");
  const int door_side = accept(listener, nullptr, nullptr);
  close(listener);
  Reader reader(caller);
  Run(state, [&] {
    int status = 0;
    return platform::OpenSocketDevice(door_side, 38400, status);
  });
}

BENCHMARK(BM_ScreenToAPipe)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ScreenToATelnetSocket)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace qv
