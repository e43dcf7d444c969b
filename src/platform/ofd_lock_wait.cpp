#include "platform/ofd_lock_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {
namespace {

constexpr long kRefireMs = 2;
constexpr long kNsPerMs = 1000 * 1000;

int LockDeadlineSignal() { return SIGRTMIN + 4; }

extern "C" void OnLockDeadline(int) {}

// The handler, installed once; false when the system refuses it.
bool HandlerInstalled() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = OnLockDeadline;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the lock wait must see EINTR
    return sigaction(LockDeadlineSignal(), &sa, nullptr) == 0;
  }();
  return installed;
}

// This thread's deadline timer, made on first use in each process.
struct DeadlineTimer {
  pid_t owner = 0;
  timer_t id{};
};
thread_local DeadlineTimer tls_timer;

bool ThisThreadsTimer(timer_t& id) {
  if (!HandlerInstalled()) return false;
  const pid_t pid = ::getpid();
  if (tls_timer.owner != pid) {
    struct sigevent ev {};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = LockDeadlineSignal();
    ev._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &ev, &tls_timer.id) != 0) return false;
    tls_timer.owner = pid;
  }
  // The wait needs the signal delivered to this thread, whatever mask the
  // thread was given since the last wait.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, LockDeadlineSignal());
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  id = tls_timer.id;
  return true;
}

void Arm(timer_t id, std::int32_t timeout_ms) {
  struct itimerspec spec {};
  spec.it_value.tv_sec = timeout_ms / 1000;
  spec.it_value.tv_nsec = (timeout_ms % 1000) * kNsPerMs;
  spec.it_interval.tv_nsec = kRefireMs * kNsPerMs;
  ::timer_settime(id, 0, &spec, nullptr);
}

void Disarm(timer_t id) {
  struct itimerspec off {};
  ::timer_settime(id, 0, &off, nullptr);
}

std::int64_t NowMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / kNsPerMs;
}

// One fcntl call: 0 or errno. EINTR is retried, except from the blocking
// wait, where it may be the deadline.
int Fcntl(int fd, int cmd, struct flock& fl) {
  while (::fcntl(fd, cmd, &fl) != 0) {
    if (errno == EINTR && cmd != F_OFD_SETLKW) continue;
    return errno;
  }
  return 0;
}

bool Conflict(int err) { return err == EAGAIN || err == EACCES; }

}  // namespace

int WaitForOfdLock(int fd, short type, std::uint64_t offset, std::uint64_t length, std::int32_t timeout_ms) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for open-file-description locks
  // A free range costs one call and no timer.
  int err = Fcntl(fd, F_OFD_SETLK, fl);
  if (!Conflict(err) || timeout_ms <= 0) return Conflict(err) ? EAGAIN : err;

  timer_t timer;
  if (!ThisThreadsTimer(timer)) {
    ::poll(nullptr, 0, timeout_ms);
    err = Fcntl(fd, F_OFD_SETLK, fl);
    return Conflict(err) ? EAGAIN : err;
  }
  const std::int64_t deadline = NowMs() + timeout_ms;
  Arm(timer, timeout_ms);
  for (;;) {
    err = Fcntl(fd, F_OFD_SETLKW, fl);
    if (err != EINTR) break;
    // Woken by the deadline or by another signal: only the clock tells.
    if (NowMs() >= deadline) {
      err = Fcntl(fd, F_OFD_SETLK, fl);  // released at the last moment?
      if (Conflict(err)) err = EAGAIN;
      break;
    }
  }
  Disarm(timer);
  return err;
}

}  // namespace qv::platform
