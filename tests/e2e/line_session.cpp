/*
 * Starts a program in a child process on a pty or on three pipes, and lets the test act as its
 * caller. The constructor forks and Exec replaces the child with the program; the parent keeps its
 * ends of the line. WaitForOutput and WaitForExit loop over Pump, which adds whatever has arrived
 * to the collected text, so output gathered by one wait is there for the next. status_ is filled
 * only when the child has been reaped, and Signal and the destructor rely on that.
 */
#include "e2e/line_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace qv::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr int kSmallestPipe = 4096;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Appends what `fd` has now; false once it has reached its end.
bool ReadAvailable(int fd, std::string& into) {
  // Needs a non-blocking descriptor, or the loop would hang once the data runs out. On a pty
  // master, Linux reports EIO after the last slave closes, which counts as the end here.
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// In the child: the working directory, the environment, then the program.
[[noreturn]] void Exec(const LineProgram& p) {
  if (chdir(p.cwd.c_str()) != 0) _exit(126);
  for (const std::string& name : p.unset_env) unsetenv(name.c_str());
  for (const auto& [name, value] : p.env) setenv(name.c_str(), value.c_str(), 1);
  // The test runner may ignore or block signals; the program starts as a
  // BBS would start it.
  sigset_t none;
  // A blocked mask and ignored signals both survive execv, so they are reset here; ignore_sighup
  // has to come after the loop that restores the defaults.
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) signal(sig, SIG_DFL);
  if (p.ignore_sighup) signal(SIGHUP, SIG_IGN);
  std::vector<char*> argv{const_cast<char*>(p.program.c_str())};
  for (const std::string& a : p.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(p.program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

LineSession::LineSession(const LineProgram& p) {
  if (p.pty) {
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
      error_ = "openpty failed";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(master);
      setsid();
      // Only a session leader without a controlling terminal can acquire one, so setsid must come
      // first.
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
      if (slave > 2) close(slave);
      Exec(p);
    }
    close(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    SetNonBlocking(master);
    in_fd_ = out_fd_ = master;
  } else {
    int in[2], out[2], err[2];
    // Without close-on-exec the program would inherit in[1] and hold its own input open, never
    // seeing the end of file that HangUp causes. The dup2 copies on 0 to 2 do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      error_ = "pipe failed";
      return;
    }
    if (p.output_pipe_full) {
      fcntl(out[1], F_SETPIPE_SZ, kSmallestPipe);
      SetNonBlocking(out[1]);
      const std::string fill(kSmallestPipe, 'x');
      while (write(out[1], fill.data(), fill.size()) > 0) {
      }
      // The child shares this open file description, so blocking mode must return before the fork
      // for the program's writes to stall on the full pipe.
      fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) & ~O_NONBLOCK);
      read_output_ = false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      setsid();  // no controlling terminal: nothing but the pipes
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      Exec(p);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_fd_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    SetNonBlocking(out_fd_);
    SetNonBlocking(err_fd_);
  }
  if (pid_ < 0) error_ = "fork failed";
}

LineSession::~LineSession() {
  // Once status_ is set the pid has been reaped and may belong to another process.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_fd_ >= 0) close(in_fd_);
  if (out_fd_ >= 0 && out_fd_ != in_fd_) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

void LineSession::Type(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(in_fd_, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd w{in_fd_, POLLOUT, 0};
      poll(&w, 1, 100);
    } else {
      return;
    }
  }
}

void LineSession::Pump() {
  if (read_output_ && out_fd_ >= 0) ReadAvailable(out_fd_, out_);
  if (err_fd_ >= 0) ReadAvailable(err_fd_, err_);
}

bool LineSession::WaitForOutput(std::string_view text, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    Pump();
    // Searches everything collected since the start, so text that arrived before the call also
    // matches.
    if (out_.find(text) != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void LineSession::HangUp() {
  if (in_fd_ < 0 || in_fd_ == out_fd_) return;
  close(in_fd_);
  in_fd_ = -1;
}

bool LineSession::Signal(int sig) const { return pid_ > 0 && !status_ && kill(pid_, sig) == 0; }

std::optional<int> LineSession::WaitForExit(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!status_) {
    // Draining while waiting keeps the program from blocking on a full pipe and never exiting.
    Pump();
    int raw = 0;
    const pid_t got = waitpid(pid_, &raw, WNOHANG);
    if (got == pid_) {
      // An exit code of 3 gives 3; death by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
  // Collects what was written between the last Pump and the exit.
  Pump();
  return status_;
}

}  // namespace qv::test
