// Non-blocking reads and writes for the caller devices.
//
// SIGPIPE: a write to a pipe whose reader has gone raises it, and its default
// action ends the process. Sockets are written with MSG_NOSIGNAL; for other
// descriptors the signal is blocked around the write and a signal that the
// write itself raised is taken back, so the program's disposition (and what
// children inherit) never changes.
#include "platform/caller_fd.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform::caller_fd {
namespace {

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

ssize_t WriteWithoutSigpipe(int fd, const unsigned char* data, std::size_t n) {
  sigset_t pipe_only, old_mask, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  ssize_t r;
  do {
    r = write(fd, data, n);
  } while (r < 0 && errno == EINTR);
  const int saved = errno;
  if (r < 0 && saved == EPIPE && !was_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return r;
}

}  // namespace

bool ReadableNow(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

IoResult ReadNow(int fd, unsigned char* buf, std::size_t n) {
  IoResult res;
  if (n == 0 || !ReadableNow(fd)) return res;
  ssize_t r;
  do {
    r = read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  if (r > 0) {
    res.bytes = static_cast<std::size_t>(r);
  } else if (r == 0 || !WouldBlock(errno)) {
    // End of input; EIO is a pty whose other side closed, or a hung-up tty.
    res.ended = true;
  }
  return res;
}

IoResult WriteNow(int fd, const unsigned char* data, std::size_t n, bool is_socket) {
  IoResult res;
  if (n == 0) return res;
  ssize_t r;
  if (is_socket) {
    do {
      r = send(fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
  } else {
    r = WriteWithoutSigpipe(fd, data, n);
  }
  if (r > 0) {
    res.bytes = static_cast<std::size_t>(r);
  } else if (r < 0 && !WouldBlock(errno)) {
    res.ended = true;
  }
  return res;
}

}  // namespace qv::platform::caller_fd
