/*
 * Starts programs and forks workers, collects their exit statuses, and turns stop signals into a
 * flag that can be polled. StartChild resolves the program and builds its argument and environment
 * arrays in the parent, then forks and executes it, while ForkWorker runs a function in the forked
 * copy without executing anything. Both hand back a process id, which WaitChild or ReapChild later
 * turns into one exit number by the same rule.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace qv::platform {
namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStop(int) { g_stop = 1; }

int StatusOf(int status) {
  // An exit code passes through as it is, and death by signal 15 gives 128 + 15 = 143.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A program name with no slash is found in PATH, before forking, so that a
// missing door is an error of the caller's, not a child's exit code.
std::string Locate(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // An empty entry, as in the middle of "/usr/bin::/bin", means the current directory.
    std::string full(dir.empty() ? std::string_view(".") : dir);
    full.push_back('/');
    full.append(program);
    if (access(full.c_str(), X_OK) == 0) return full;
    if (colon == std::string_view::npos) return "";
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace

int StartChild(const ChildProgram& child, std::string& error) {
  const std::string program = Locate(child.program);
  if (program.empty()) {
    error = child.program + ": no such program";
    return -1;
  }
  // Everything the child needs is made before fork: after it only
  // async-signal-safe calls run.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // The "=" is part of the match, so setting PATH does not also drop PATHEXT.
    for (const auto& [name, value] : child.env) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) env_text.push_back(entry);
  }
  for (const auto& [name, value] : child.env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  // Pointers are taken only once env_text is complete, since a later push_back could move the
  // strings they point into.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{program};
  args.insert(args.end(), child.args.begin(), child.args.end());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    // An ignored signal stays ignored across execve, so SIGPIPE would otherwise remain off in the
    // new program.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    for (int fd : child.inherit) fcntl(fd, F_SETFD, 0);
    if (child.null_stdin) {
      const int null_fd = open("/dev/null", O_RDONLY);
      // If descriptor 0 was closed, open itself returns 0, and closing that would take standard
      // input away again.
      if (null_fd >= 0 && null_fd != 0) {
        dup2(null_fd, 0);
        close(null_fd);
      }
    }
    // Exit code 126 means the directory could not be entered, 127 that execve failed.
    if (!child.cwd.empty() && chdir(child.cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

int ForkWorker(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 1;
  try {
    code = body();
  } catch (...) {
    code = 1;
  }
  // _exit skips the stdio flush that exit would do, so buffered output is written out here first.
  std::fflush(nullptr);
  _exit(code);
}

int WaitChild(int pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return StatusOf(status);
    if (errno != EINTR) return -1;
  }
}

std::optional<std::pair<int, int>> ReapChild() {
  int status = 0;
  const pid_t pid = waitpid(-1, &status, WNOHANG);
  // Zero (children still running) and -1 (no children) both come back as empty.
  if (pid <= 0) return std::nullopt;
  return std::make_pair(static_cast<int>(pid), StatusOf(status));
}

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait for a connection ends at once
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return g_stop != 0; }

}  // namespace qv::platform
