// Which caller's line a modem visit uses: the rule in caller_device.h.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>

#include "platform/caller_charset_probe.h"
#include "platform/caller_device.h"
#include "platform/caller_settings.h"
#include "platform/caller_utf8.h"
#include "platform/process.h"

namespace qv::platform {
namespace {

// A descriptor number as the BBS writes it: decimal digits only.
bool ParseDescriptor(const std::string& text, int& fd) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, fd);
  return ec == std::errc() && p == end && fd >= 0;
}

// `fd` is this process's controlling terminal. /dev/tty itself cannot be
// compared with it (opened, it is the device 5,0, not the terminal behind
// it); a terminal tells its session only to a process it controls.
bool IsControllingTerminal(int fd) {
  if (isatty(fd) == 0) return false;
  const pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0);
}

}  // namespace

bool StandardIoIsCallerLine() {
  return GetEnvironmentString(kCallerSocketVariable).empty() &&
         GetEnvironmentString(kCallerStdioVariable) == "1";
}

bool CallerLineIsControllingTerminal() {
  return StandardIoIsCallerLine() && (IsControllingTerminal(0) || IsControllingTerminal(1));
}

namespace {

std::unique_ptr<CallerDevice> OpenChosenLine(int comm_port, std::int32_t speed_bps, int& status) {
  const std::string socket = GetEnvironmentString(kCallerSocketVariable);
  if (!socket.empty()) {
    int fd = -1;
    if (!ParseDescriptor(socket, fd)) {
      status = EBADF;
      return nullptr;
    }
    return OpenSocketDevice(fd, speed_bps, status);
  }
  if (GetEnvironmentString(kCallerStdioVariable) == "1") return OpenStdioDevice(0, 1, speed_bps, status);
  std::string path = GetEnvironmentString(kCallerComDeviceVariable);
  if (path.empty()) {
    if (comm_port < 1) {
      status = ENODEV;
      return nullptr;
    }
    path = "/dev/ttyS" + std::to_string(comm_port - 1);
  }
  return OpenSerialDevice(path.c_str(), speed_bps, status);
}

}  // namespace

std::unique_ptr<CallerDevice> OpenCallerDevice(int comm_port, std::int32_t speed_bps, int& status) {
  std::optional<CallerCharset> charset;
  std::string valid;
  if (!ReadCallerCharset(charset, valid)) {
    status = EINVAL;
    return nullptr;
  }
  const bool telnet = !GetEnvironmentString(kCallerSocketVariable).empty();
  std::unique_ptr<CallerDevice> line = OpenChosenLine(comm_port, speed_bps, status);
  switch (charset.value_or(DefaultCallerCharset(telnet))) {
    case CallerCharset::kUtf8:
      return Utf8CallerDevice(std::move(line));
    case CallerCharset::kAuto:
      return AutoCharsetCaller(std::move(line));
    case CallerCharset::kCp437:
      break;
  }
  return line;
}

}  // namespace qv::platform
