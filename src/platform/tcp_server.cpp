/*
 * Opens or adopts a listening socket, accepts callers from it, and moves bytes to a connection
 * until it is hung up. No state is kept here between calls: the descriptor carries everything, and
 * the caller owns it until HangUpConnection or CloseDescriptor closes it. Sending and hanging up
 * turn their timeout into one deadline and poll for what remains of it. The descriptor helpers at
 * the end rearrange standard streams and copies.
 */
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"

namespace qv::platform {
namespace {

constexpr int kBacklog = 16;

// A steady clock keeps deadlines right when the system time is changed.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string PeerText(const sockaddr_storage& addr) {
  char host[NI_MAXHOST] = "", serv[NI_MAXSERV] = "";
  // The numeric flags avoid a name lookup, which could block for as long as the resolver takes.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), sizeof addr, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "unknown";
  return std::string(host) + ":" + serv;
}

}  // namespace

int ListenTcp(const std::string& address, std::uint16_t port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_PASSIVE turns a null host into the wildcard address; the numeric flags make a host name an
  // error rather than a lookup.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc =
          getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found);
      rc != 0) {
    error = "address " + address + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  error = "no address to listen on";
  // Stops at the first address that listens. The error text may be set even then, so success is
  // told by the descriptor alone.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    const int on = 1;
    // Must come before bind: it lets a restarted server take the port while old connections linger
    // in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
      // The text is built before close, which may overwrite errno.
      error = "port " + service + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return 0;
}

int ActivatedListenSocket() {
  const std::string pid = GetEnvironmentString("LISTEN_PID");
  const std::string fds = GetEnvironmentString("LISTEN_FDS");
  // The process id must match because these variables can be inherited from a parent they were
  // meant for.
  if (pid.empty() || fds != "1" || std::strtol(pid.c_str(), nullptr, 10) != getpid()) return -1;
  constexpr int kFirstPassedFd = 3;
  if (!IsSocket(kFirstPassedFd)) return -1;
  fcntl(kFirstPassedFd, F_SETFD, FD_CLOEXEC);
  return kFirstPassedFd;
}

int AcceptTcp(int listen_fd, std::int32_t timeout_ms, std::string* peer) {
  pollfd p{listen_fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return -1;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  // Flags of 0 leave close-on-exec off; SOCK_CLOEXEC here would take the connection away from the
  // door at exec.
  const int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, 0);
  if (fd < 0) return -1;
  if (peer) *peer = PeerText(addr);
  return fd;
}

bool WriteToConnection(int fd, std::string_view bytes, std::int32_t timeout_ms) {
  // Fixed once, so a peer that takes a few bytes at a time cannot extend the wait.
  const std::int64_t end = NowMs() + timeout_ms;
  while (!bytes.empty()) {
    // MSG_DONTWAIT applies to this call only; O_NONBLOCK would also affect every other descriptor
    // sharing the open socket.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    const std::int64_t left = end - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    // The result is not needed: the next send reports an error, and the deadline test handles a
    // timeout.
    poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

void HangUpConnection(int fd, std::int32_t linger_ms) {
  // The end of stream follows output already queued, so the peer receives that first.
  shutdown(fd, SHUT_WR);
  const std::int64_t end = NowMs() + linger_ms;
  char buf[512];
  for (;;) {
    const std::int64_t left = end - NowMs();
    // Bounds the drain even when the peer never stops sending.
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  close(fd);
}

std::string PeerAddress(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "unknown";
  return PeerText(addr);
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SameOpenFile(int a, int b) {
  struct stat sa {
  }, sb{};
  // Device and inode together identify the object; an inode number alone can repeat on another
  // device.
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int DuplicateDescriptor(int fd) { return fcntl(fd, F_DUPFD, 3); }

void PointAtDevNull(int fd) {
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  // open returns the lowest free number, so a closed `fd` can be the very one it gets; closing it
  // below would undo the work.
  if (null_fd == fd) {
    fcntl(fd, F_SETFD, 0);  // a standard stream stays open across exec
    return;
  }
  // The copy made by dup2 does not inherit close-on-exec, so `fd` survives exec.
  dup2(null_fd, fd);
  close(null_fd);
}

void CloseDescriptor(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace qv::platform
