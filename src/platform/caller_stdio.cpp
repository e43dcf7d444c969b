// The caller's line on standard input and output: a pipe, or a pty that a
// front end (a telnet or ssh daemon, a terminal multiplexer) gives the door.
//
// A terminal on the input side is put in raw mode (keys arrive one at a
// time, unechoed) and the output side is made non-blocking; both are put
// back as they were when the device goes, since the descriptors belong to
// whoever started the door.
//
// Carrier: the input has not reached its end and the output still has a
// reader. Hanging up points both descriptors at /dev/null, so the other
// side sees the end of the line.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/caller_device.h"
#include "platform/caller_fd.h"

namespace qv::platform {
namespace {

constexpr std::size_t kMaxIncoming = 64 * 1024;

class StdioDevice final : public caller_fd::VirtualLine {
 public:
  StdioDevice(int in_fd, int out_fd, std::int32_t speed_bps)
      : VirtualLine(speed_bps), in_fd_(in_fd), out_fd_(out_fd) {
    termios t{};
    if (isatty(in_fd_) && tcgetattr(in_fd_, &t) == 0) {
      saved_termios_ = t;
      cfmakeraw(&t);
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
      tcsetattr(in_fd_, TCSANOW, &t);
    }
    out_is_tty_ = isatty(out_fd_) != 0;
    saved_out_flags_ = fcntl(out_fd_, F_GETFL);
    if (saved_out_flags_ >= 0 && (saved_out_flags_ & O_NONBLOCK) == 0) {
      fcntl(out_fd_, F_SETFL, saved_out_flags_ | O_NONBLOCK);
    }
  }
  ~StdioDevice() override { Restore(); }

  std::size_t Read(std::span<unsigned char> buf) override {
    PumpIn();
    const std::size_t n = std::min(buf.size(), incoming_.size());
    std::copy_n(incoming_.begin(), n, buf.begin());
    incoming_.erase(0, n);
    return n;
  }
  std::size_t Write(std::span<const unsigned char> data) override {
    if (ended_) return 0;
    const caller_fd::IoResult r = caller_fd::WriteNow(out_fd_, data.data(), data.size(), false);
    if (r.ended) ended_ = true;
    return r.bytes;
  }
  // Only a terminal can tell; bytes in a pipe have left the door. (Counting
  // them against the output limit would pace the door by how soon its
  // reader wakes, a few kilobytes a second; a reader that stops reading
  // shows as writes refused instead, ReaderPacesOutput.)
  std::size_t OutputPending() override {
    int queued = 0;
    if (!out_is_tty_ || ended_ || ioctl(out_fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
  }
  void FlushInput() override {
    PumpIn();
    incoming_.clear();
  }
  void FlushOutput() override {
    if (out_is_tty_ && !ended_) tcflush(out_fd_, TCOFLUSH);
  }

  bool Carrier() override {
    PumpIn();
    return !ended_;
  }
  void SetDtr(bool up) override {
    if (up || ended_) return;
    Restore();
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, in_fd_);
      dup2(null_fd, out_fd_);
      close(null_fd);
    }
    ended_ = true;
  }

  WaitSource ReadWaitSource() override {
    return WaitSource{in_fd_, [this] { return !incoming_.empty(); }};
  }

 private:
  void PumpIn() {
    std::array<unsigned char, 4096> buf;
    while (!ended_ && incoming_.size() < kMaxIncoming) {
      const caller_fd::IoResult r = caller_fd::ReadNow(in_fd_, buf.data(), buf.size());
      if (r.ended) ended_ = true;
      if (r.bytes == 0) break;
      incoming_.append(reinterpret_cast<const char*>(buf.data()), r.bytes);
    }
  }
  // Gives the descriptors back as they were found; once only.
  void Restore() {
    if (saved_termios_) tcsetattr(in_fd_, TCSANOW, &*saved_termios_);
    saved_termios_.reset();
    if (saved_out_flags_ >= 0) fcntl(out_fd_, F_SETFL, saved_out_flags_);
    saved_out_flags_ = -1;
  }

  int in_fd_;
  int out_fd_;
  std::optional<termios> saved_termios_;
  int saved_out_flags_ = -1;
  bool out_is_tty_ = false;
  std::string incoming_;
  bool ended_ = false;
};

bool Opened(int fd, bool for_reading) {
  const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0) return false;
  const int access = flags & O_ACCMODE;
  return for_reading ? access != O_WRONLY : access != O_RDONLY;
}

}  // namespace

std::unique_ptr<CallerDevice> OpenStdioDevice(int in_fd, int out_fd, std::int32_t speed_bps, int& status) {
  if (!Opened(in_fd, true) || !Opened(out_fd, false)) {
    status = EBADF;
    return nullptr;
  }
  status = 0;
  return std::make_unique<StdioDevice>(in_fd, out_fd, speed_bps);
}

}  // namespace qv::platform
