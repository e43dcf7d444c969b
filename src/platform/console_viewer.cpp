/*
 * Talks to a node's console socket from the viewer's side and finds which nodes have one open. A
 * link owns one descriptor, -1 while closed, and a buffer of received bytes from which Receive
 * takes frames. Connect closes an earlier connection first, so one link can be reused. Listing
 * tests each socket name by connecting a short-lived link to it, so a listening node sees a brief
 * connection.
 */
#include "platform/console_viewer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qv::platform {

ConsoleViewerLink::~ConsoleViewerLink() { Close(); }

void ConsoleViewerLink::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  in_.clear();
}

bool ConsoleViewerLink::Connect(const std::string& path) {
  Close();
  sockaddr_un addr{};
  // The path and its terminating NUL must both fit in sun_path; a longer path is refused rather
  // than cut, since a cut one would name another file.
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool ConsoleViewerLink::Send(const std::string& frame) {
  std::size_t at = 0;
  while (at < frame.size()) {
    // send may take only part of the frame, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return; otherwise SIGPIPE would by default end the process.
    const ssize_t n = ::send(fd_, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return false;
    }
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool ConsoleViewerLink::Receive(std::vector<remote::Frame>& out) {
  if (fd_ < 0) return false;
  std::array<char, 16384> buf{};
  bool open = true;
  for (;;) {
    const ssize_t n = ::recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n > 0) {
      in_.append(buf.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing more is waiting and the link stays open. A result of 0 (closed by the peer) or
    // another error falls through to the lines below.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    open = false;
    break;
  }
  if (!remote::TakeFrames(in_, out)) open = false;
  return open;
}

std::string ConsoleSocketName(int node) { return "CONSOLE." + std::to_string(node) + ".sock"; }

namespace {

bool IsConsoleSocketName(const std::string& name) {
  if (name.size() < 14 || name.rfind("CONSOLE.", 0) != 0 || !name.ends_with(".sock")) return false;
  // 13 is the length of "CONSOLE." plus ".sock": "CONSOLE.12.sock" has 15 characters, so 2 are
  // taken from position 8, "12".
  const std::string digits = name.substr(8, name.size() - 13);
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SomeoneListens(const std::string& path) {
  ConsoleViewerLink probe;
  return probe.Connect(path);
}

void Collect(const std::filesystem::path& dir, int depth, std::vector<std::string>& out) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_socket(ec) && IsConsoleSocketName(name)) {
      // A socket file can outlive its node, so only one that accepts a connection is listed.
      if (SomeoneListens(entry.path().string())) out.push_back(entry.path().string());
    } else if (depth > 0 && entry.is_directory(ec)) {
      Collect(entry.path(), depth - 1, out);
    }
  }
}

}  // namespace

std::vector<std::string> ListConsoleSockets(const std::string& dir) {
  std::vector<std::string> out;
  Collect(dir, 1, out);
  // Sorted as text, so node 10 comes before node 2.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qv::platform
