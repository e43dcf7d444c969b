// The caller's line on a serial port (termios).
//
// The port is opened non-blocking and without becoming the controlling
// terminal, put in raw mode at 8N1 with the receiver on, CLOCAL set and
// HUPCL cleared:
//   - CLOCAL, so that a carrier drop does not hang the tty up (which would
//     also kill the BBS's own descriptor and refuse the DTR toggling of a
//     hang-up); DCD is read through TIOCMGET as the carrier instead;
//   - HUPCL cleared, so that closing the port leaves DTR as it is: the
//     BBS goes on with the caller after the door.
// 7E1 is CS7 with even parity and ISTRIP (bit 7 of every byte cleared).
// Nothing of the original settings is restored on close; the BBS sets its
// port up again anyway.
//
// The Linux driver owns the UART: its base address, IRQ and FIFO levels are
// not ours to set, and a 16550A is recognised from the driver's port type.
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/caller_device.h"
#include "platform/caller_fd.h"

namespace qv::platform {
namespace {

constexpr int kPort16550A = 4;  // the driver's PORT_16550A

bool SpeedConstant(std::int32_t bps, speed_t& out) {
  static constexpr std::pair<std::int32_t, speed_t> kSpeeds[] = {
      {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
      {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
      {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (const auto& [rate, constant] : kSpeeds) {
    if (rate == bps) {
      out = constant;
      return true;
    }
  }
  return false;
}

class SerialDevice final : public CallerDevice {
 public:
  SerialDevice(int fd, std::int32_t speed_bps) : fd_(fd), speed_bps_(speed_bps) {
    int bits = 0;
    has_modem_lines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
    serial_icounter_struct counts{};
    if (ioctl(fd_, TIOCGICOUNT, &counts) == 0) last_rings_ = counts.rng;
  }
  ~SerialDevice() override {
    // A line that has gone keeps nothing worth waiting for: without this a
    // close with output stuck behind CTS would wait the driver's closing
    // time.
    if (!Carrier()) tcflush(fd_, TCOFLUSH);
    close(fd_);
  }

  // Applies raw 8N1 at the opening speed; the errno when refused.
  int Setup() {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return errno;
    speed_t constant{};
    if (!SpeedConstant(speed_bps_, constant)) return EINVAL;
    cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cflag &= ~(HUPCL | CRTSCTS | CSTOPB);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ApplyFormat(t, LineFormat::k8N1);
    cfsetispeed(&t, constant);
    cfsetospeed(&t, constant);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return errno;
    format_ = LineFormat::k8N1;
    // Raised on open, as a modem expects of a port that takes a call.
    SetModemLine(TIOCM_DTR | TIOCM_RTS, true);
    return 0;
  }

  std::size_t Read(std::span<unsigned char> buf) override {
    if (ended_) return 0;
    const caller_fd::IoResult r = caller_fd::ReadNow(fd_, buf.data(), buf.size());
    if (r.ended) ended_ = true;
    return r.bytes;
  }
  std::size_t Write(std::span<const unsigned char> data) override {
    if (ended_) return 0;
    const caller_fd::IoResult r = caller_fd::WriteNow(fd_, data.data(), data.size(), false);
    if (r.ended) ended_ = true;
    return r.bytes;
  }
  std::size_t OutputPending() override {
    int queued = 0;
    return ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
  }
  void FlushInput() override { tcflush(fd_, TCIFLUSH); }
  void FlushOutput() override { tcflush(fd_, TCOFLUSH); }
  bool ReaderPacesOutput() const override { return false; }

  bool Carrier() override {
    if (ended_) return false;
    if (!has_modem_lines_) return !dtr_dropped_;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return false;
    return (bits & TIOCM_CD) != 0;
  }
  void SetDtr(bool up) override {
    if (!up) dtr_dropped_ = true;
    SetModemLine(TIOCM_DTR, up);
  }
  void SetRts(bool up) override { SetModemLine(TIOCM_RTS, up); }
  bool RingChanged() override {
    serial_icounter_struct counts{};
    if (ioctl(fd_, TIOCGICOUNT, &counts) != 0) return false;
    const bool changed = counts.rng != last_rings_;
    last_rings_ = counts.rng;
    return changed;
  }

  bool SetFormat(LineFormat format) override {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    ApplyFormat(t, format);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    format_ = format;
    return true;
  }
  LineFormat Format() const override { return format_; }
  bool SetSpeed(std::int32_t speed_bps) override {
    speed_t constant{};
    termios t{};
    if (!SpeedConstant(speed_bps, constant) || tcgetattr(fd_, &t) != 0) return false;
    cfsetispeed(&t, constant);
    cfsetospeed(&t, constant);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    speed_bps_ = speed_bps;
    return true;
  }
  std::int32_t Speed() const override { return speed_bps_; }
  void SetHardwareFlow(bool rts_cts) override {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    if (rts_cts) {
      t.c_cflag |= CRTSCTS;
    } else {
      t.c_cflag &= ~CRTSCTS;
    }
    tcsetattr(fd_, TCSANOW, &t);
  }
  bool IsUart16550A() override {
    serial_struct info{};
    return ioctl(fd_, TIOCGSERIAL, &info) == 0 && info.type == kPort16550A;
  }

  WaitSource ReadWaitSource() override { return WaitSource{fd_, nullptr}; }
  bool IsSerialPort() const override { return true; }

 private:
  static void ApplyFormat(termios& t, LineFormat format) {
    t.c_cflag &= ~(CSIZE | PARENB | PARODD);
    if (format == LineFormat::k7E1) {
      t.c_cflag |= CS7 | PARENB;
      t.c_iflag |= ISTRIP;
    } else {
      t.c_cflag |= CS8;
      t.c_iflag &= ~ISTRIP;
    }
  }
  void SetModemLine(int line, bool up) { ioctl(fd_, up ? TIOCMBIS : TIOCMBIC, &line); }

  int fd_;
  std::int32_t speed_bps_;
  LineFormat format_ = LineFormat::k8N1;
  bool has_modem_lines_ = false;
  bool dtr_dropped_ = false;
  bool ended_ = false;
  int last_rings_ = 0;
};

}  // namespace

std::unique_ptr<CallerDevice> OpenSerialDevice(const char* path, std::int32_t speed_bps, int& status) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    status = errno;
    return nullptr;
  }
  if (!isatty(fd)) {
    close(fd);
    status = ENOTTY;
    return nullptr;
  }
  auto device = std::make_unique<SerialDevice>(fd, speed_bps);
  status = device->Setup();
  if (status != 0) return nullptr;
  return device;
}

}  // namespace qv::platform
