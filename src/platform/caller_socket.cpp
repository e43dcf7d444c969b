// The caller's line on a connected stream socket that the BBS handed over,
// spoken to as a telnet server (telnet_codec.h).
//
// The descriptor is shared with the BBS, so its flags are never changed
// (reads follow a poll, writes use MSG_DONTWAIT); only close-on-exec is set
// on our copy, so a DOS shell does not inherit the caller.
//
// Encoded output that the socket did not take yet waits in the codec's
// outgoing queue and goes first on the next write. Discarding output never
// cuts a telnet command or a doubled IAC in half: the bytes that complete the
// one already partly sent stay queued.
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/caller_device.h"
#include "platform/caller_fd.h"
#include "platform/telnet_codec.h"

namespace qv::platform {
namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;
// Decoded input held ahead of the reader; beyond it the socket is left to
// fill (and TCP to slow the caller down).
constexpr std::size_t kMaxIncoming = 64 * 1024;

// Where a byte stream stands between telnet commands.
enum class Escape { kData, kAfterIac, kAfterNegotiation };

Escape Advance(Escape e, unsigned char c) {
  switch (e) {
    case Escape::kData:
      return c == kIac ? Escape::kAfterIac : Escape::kData;
    case Escape::kAfterIac:
      return c >= kWill && c <= kDont ? Escape::kAfterNegotiation : Escape::kData;
    case Escape::kAfterNegotiation:
      return Escape::kData;
  }
  return Escape::kData;
}

class SocketDevice final : public caller_fd::VirtualLine {
 public:
  SocketDevice(int fd, std::int32_t speed_bps) : VirtualLine(speed_bps), fd_(fd) {
    codec_.Start();
    PumpOut();
  }
  ~SocketDevice() override {
    PumpOut();
    close(fd_);
  }

  std::size_t Read(std::span<unsigned char> buf) override {
    PumpIn();
    PumpOut();  // the replies the input asked for
    std::string& in = codec_.Incoming();
    const std::size_t n = std::min(buf.size(), in.size());
    std::copy_n(in.begin(), n, buf.begin());
    in.erase(0, n);
    return n;
  }
  std::size_t Write(std::span<const unsigned char> data) override {
    if (ended_) return 0;
    PumpOut();
    if (!codec_.Outgoing().empty()) return 0;
    codec_.Send(data);
    PumpOut();
    return ended_ ? 0 : data.size();
  }
  std::size_t OutputPending() override {
    int unsent = 0;
    const std::size_t kernel =
        ioctl(fd_, SIOCOUTQNSD, &unsent) == 0 && unsent > 0 ? static_cast<std::size_t>(unsent) : 0;
    return codec_.Outgoing().size() + kernel;
  }
  void FlushInput() override {
    PumpIn();
    codec_.Incoming().clear();
  }
  void FlushOutput() override {
    std::string& out = codec_.Outgoing();
    std::size_t keep = 0;
    for (Escape e = sent_; e != Escape::kData && keep < out.size(); ++keep) {
      e = Advance(e, static_cast<unsigned char>(out[keep]));
    }
    out.erase(keep);
  }

  bool Carrier() override {
    PumpIn();
    return !ended_;
  }
  void SetDtr(bool up) override {
    if (up || ended_) return;
    shutdown(fd_, SHUT_RDWR);
    ended_ = true;
  }

  WaitSource ReadWaitSource() override {
    return WaitSource{fd_, [this] { return !codec_.Incoming().empty(); }};
  }
  CallerTerminal Terminal() override {
    PumpIn();  // a report that has arrived counts, read or not
    PumpOut();
    CallerTerminal t;
    t.columns = codec_.WindowColumns();
    t.rows = codec_.WindowRows();
    t.type = codec_.TerminalType();
    return t;
  }

 private:
  void PumpIn() {
    std::array<unsigned char, 4096> buf;
    while (!ended_ && codec_.Incoming().size() < kMaxIncoming) {
      const caller_fd::IoResult r = caller_fd::ReadNow(fd_, buf.data(), buf.size());
      if (r.ended) ended_ = true;
      if (r.bytes == 0) break;
      codec_.Receive(std::span(buf.data(), r.bytes));
    }
  }
  void PumpOut() {
    std::string& out = codec_.Outgoing();
    while (!ended_ && !out.empty()) {
      const caller_fd::IoResult r =
          caller_fd::WriteNow(fd_, reinterpret_cast<const unsigned char*>(out.data()), out.size(), true);
      if (r.ended) ended_ = true;
      if (r.bytes == 0) break;
      for (std::size_t i = 0; i < r.bytes; ++i) sent_ = Advance(sent_, static_cast<unsigned char>(out[i]));
      out.erase(0, r.bytes);
    }
    if (ended_) out.clear();
  }

  int fd_;
  TelnetCodec codec_;
  Escape sent_ = Escape::kData;  // where the bytes already sent stopped
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<CallerDevice> OpenSocketDevice(int fd, std::int32_t speed_bps, int& status) {
  const int fd_flags = fd >= 0 ? fcntl(fd, F_GETFD) : -1;
  if (fd_flags < 0) {
    status = EBADF;
    return nullptr;
  }
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) {
    status = ENOTSOCK;
    return nullptr;
  }
  fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC);
  // Every write is a screenful or a keystroke's echo for a person waiting on
  // it: held back for an acknowledgement (Nagle), small writes crawl at a
  // few KB/s under the output limit. Not a TCP socket (a Unix one): nothing.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  status = 0;
  return std::make_unique<SocketDevice>(fd, speed_bps);
}

}  // namespace qv::platform
