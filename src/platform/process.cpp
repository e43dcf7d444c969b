// Environment, program path and shell commands on Linux.
#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/caller_device.h"

extern char** environ;

namespace qv::platform {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string UpperName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A NUL would cut the name short once it is passed as a C string, and '=' separates name from
// value in the environment block, so neither can be part of a name.
bool UsableName(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos &&
         name.find('=') == std::string_view::npos;
}

class RealEnvironmentImpl final : public Environment {
 public:
  std::string Get(std::string_view name) override {
    if (!UsableName(name)) return {};
    // The view need not be NUL-terminated, hence the string copy for getenv. A variable that is
    // set but empty counts as found and ends the search before the upper-case try.
    if (const char* v = std::getenv(std::string(name).c_str())) return v;
    if (const char* v = std::getenv(UpperName(name).c_str())) return v;
    return {};
  }
};

// Holds the override shared by CurrentEnvironment and SetEnvironment; null means the real
// environment. It returns a reference to the pointer so that SetEnvironment can assign through it.
Environment*& InstalledEnvironment() {
  static Environment* env = nullptr;
  return env;
}

// Turns a waitpid status into one number: exit code 3 stays 3, while death by SIGKILL (9) becomes
// 137.
int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

// Follows the same order as the real environment: name check, name as written, then upper case.
std::string FakeEnvironment::Get(std::string_view name) {
  if (!UsableName(name)) return {};
  if (auto it = vars_.find(name); it != vars_.end()) return it->second;
  if (auto it = vars_.find(UpperName(name)); it != vars_.end()) return it->second;
  return {};
}

bool SetProcessEnvironment(std::string_view name, std::string_view value) {
  return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

Environment& RealEnvironment() {
  static RealEnvironmentImpl env;
  return env;
}

Environment& CurrentEnvironment() {
  Environment* env = InstalledEnvironment();
  return env != nullptr ? *env : RealEnvironment();
}

// Only the pointer is stored, so the caller keeps ownership and env must outlive its installation.
// The returned pointer may be null, and passing that back restores the real environment.
Environment* SetEnvironment(Environment* env) {
  Environment* previous = InstalledEnvironment();
  InstalledEnvironment() = env;
  return previous;
}

std::string GetEnvironmentString(std::string_view name) { return CurrentEnvironment().Get(name); }

namespace {

// Repeats until all the text is written, dropping the part already taken after a short write. The
// patience applies to each stall rather than to the whole text; when it runs out, or on another
// error, the rest is discarded.
void WriteAllTo(int fd, std::string_view text) {
  constexpr int kPatienceMs = 1000;
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A stream shared with a non-blocking line.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kPatienceMs) <= 0) return;
    } else {
      return;
    }
  }
}

}  // namespace

void WriteProgramText(std::string_view text) {
  WriteAllTo(StandardIoIsCallerLine() ? STDERR_FILENO : STDOUT_FILENO, text);
}

void WriteStandardError(std::string_view text) { WriteAllTo(STDERR_FILENO, text); }
bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string ProgramName() {
  std::string path = ProgramPath();
  // The directory goes first, so that a dot in a directory name is not taken for the extension:
  // "/opt/v1.2/door.bin" becomes "door.bin", then "door". The dot > 0 test keeps a name such as
  // ".door" whole.
  if (const std::size_t slash = path.find_last_of("/\\"); slash != std::string::npos) path.erase(0, slash + 1);
  if (const std::size_t dot = path.rfind('.'); dot != std::string::npos && dot > 0) path.erase(dot);
  return path;
}

std::string ProgramPath() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
    // incomplete and is retried with twice the space, up to 1 MiB.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    if (buf.size() >= (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

ShellResult RunShellCommand(std::string_view command, bool wait) {
  ShellResult result;
  if (command.find('\0') != std::string_view::npos) return result;
  // argv keeps pointers into this string, so it has to live until the spawn is done.
  const std::string cmd(command);
  // Without waiting, an intermediate shell starts the command in the
  // background and ends at once; we reap it, and the command is adopted by
  // init instead of becoming our zombie. The command travels as $1, so it is
  // never re-quoted.
  std::vector<const char*> argv;
  if (wait) {
    argv = {"sh", "-c", cmd.c_str(), nullptr};
  } else {
    // The second "sh" fills $0, which puts the command in $1.
    argv = {"sh", "-c", "/bin/sh -c \"$1\" &", "sh", cmd.c_str(), nullptr};
  }
  // SIGPIPE is ignored here (hang_up_signals.h); the command gets its
  // default action back, as every program expects.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The signal set above takes effect only with this flag.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv.data()), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number directly instead of setting errno; result still has
  // started false and exit_status -1.
  if (spawned != 0) return result;
  result.started = true;
  int status = 0;
  pid_t got;
  do {
    // Without wait this collects only the intermediate shell, so the status is that shell's and
    // not the command's.
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  result.exit_status = got == pid ? StatusOf(status) : -1;
  return result;
}

}  // namespace qv::platform
