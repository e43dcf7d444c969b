// The hang-up signals: a flag and a self-pipe.
//
// A signal whose disposition was "ignore" when the program started (nohup, a
// shell's background job) stays ignored: whoever started the door asked for
// that.
#include "platform/hang_up_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {
namespace {

constexpr int kHangUpSignals[] = {SIGHUP, SIGTERM, SIGINT};

volatile sig_atomic_t g_signal = 0;  // the first hang-up signal; 0: none
int g_pipe[2] = {-1, -1};            // read end, write end; both non-blocking
bool g_installed = false;

void WakeWaits() {
  if (g_pipe[1] < 0) return;
  const char byte = 1;
  // A full pipe already wakes every wait; the byte is not needed then.
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
}

void OnHangUpSignal(int sig) {
  const int saved = errno;
  if (g_signal == 0) g_signal = sig;
  WakeWaits();
  errno = saved;
}

bool IgnoredAtStart(int sig) {
  struct sigaction old {};
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

bool InstallHangUpSignals() {
  if (g_installed) return true;
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return false;
  }
  struct sigaction act {};
  act.sa_handler = OnHangUpSignal;
  // Interrupted reads and writes carry on; the waits wake through the pipe.
  act.sa_flags = SA_RESTART;
  sigemptyset(&act.sa_mask);
  for (const int sig : kHangUpSignals) sigaddset(&act.sa_mask, sig);
  bool ok = true;
  for (const int sig : kHangUpSignals) {
    if (IgnoredAtStart(sig)) continue;
    ok = sigaction(sig, &act, nullptr) == 0 && ok;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ok = sigaction(SIGPIPE, &ignore, nullptr) == 0 && ok;
  g_installed = true;
  return ok;
}

bool HangUpSignalled() { return g_signal != 0; }

int HangUpSignal() { return g_signal; }

std::string SignalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(sig);
  }
}

int HangUpWaitFd() { return g_pipe[0]; }

void DrainHangUpWaitFd() {
  if (g_pipe[0] < 0) return;
  char buf[64];
  while (read(g_pipe[0], buf, sizeof buf) > 0) {
  }
}

void NoteHangUpSignal(int sig) {
  if (g_signal == 0) g_signal = sig;
  WakeWaits();
}

void ForgetHangUpSignal() {
  DrainHangUpWaitFd();
  g_signal = 0;
}

}  // namespace qv::platform
