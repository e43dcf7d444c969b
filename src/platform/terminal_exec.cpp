// Running a program on the sysop's terminal (see terminal_exec.h).
// posix_spawn's job-control and close-from actions are GNU extensions.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include "platform/terminal_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "platform/os_errors.h"

extern char** environ;

namespace qv::platform {
namespace {

// DOS EXEC codes.
constexpr int kExecNotFound = 2;
constexpr int kExecNoMemory = 8;
constexpr int kExecBadEnvironment = 10;
constexpr int kExecBadFormat = 11;
// What "/bin/sh -c" exits with when it cannot find or cannot run the command.
constexpr int kShellNotFound = 127;
constexpr int kShellCannotRun = 126;

int ExecErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kExecNotFound;
    case ENOMEM:
    case EAGAIN:
      return kExecNoMemory;
    case E2BIG:
      return kExecBadEnvironment;
    case ENOEXEC:
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case ELIBBAD:
    case EINVAL:
      return kExecBadFormat;
    default:
      return DosErrorFromErrno(err, OsCall::kOther);
  }
}

enum class ShellKind { kBash, kPosix, kOther };

ShellKind KindOf(const std::string& shell) {
  const std::string name = std::filesystem::path(shell).filename().string();
  if (name == "bash") return ShellKind::kBash;
  static const char* const kPosix[] = {"sh", "dash", "ash", "ksh", "ksh93", "mksh", "pdksh", "posh", "yash"};
  for (const char* p : kPosix) {
    if (name == p) return ShellKind::kPosix;
  }
  return ShellKind::kOther;
}

// `s` as one single-quoted shell word.
std::string Quoted(std::string_view s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The start-up file of the sysop's shell: the sysop's own first, then the
// EXIT command and the prompt, chosen for the shell that reads it (a /bin/sh
// may be bash in its POSIX mode).
std::string StartupScript(std::string_view dos_prompt) {
  std::string s;
  s += "# The sysop's shell from the door: the sysop's own start-up file, EXIT, the door's prompt.\n";
  s += "if [ -n \"${QV_USER_RC:-}\" ] && [ -r \"$QV_USER_RC\" ]; then . \"$QV_USER_RC\"; fi\n";
  s += "unset QV_USER_RC\n";
  s += "EXIT() { exit \"$@\"; }\n";
  if (!dos_prompt.empty()) {
    s += "if [ -n \"${BASH_VERSION:-}\" ]; then\n";
    s += "  case \":$SHELLOPTS:\" in\n";
    s += "    *:posix:*) PS1=" + Quoted(ShellPromptFromDos(dos_prompt, PromptDialect::kBashPosix)) + ";;\n";
    s += "    *) PS1=" + Quoted(ShellPromptFromDos(dos_prompt, PromptDialect::kBash)) + ";;\n";
    s += "  esac\n";
    s += "elif [ -n \"${KSH_VERSION:-}\" ]; then\n";
    s += "  PS1=" + Quoted(ShellPromptFromDos(dos_prompt, PromptDialect::kPosixHistory)) + "\n";
    s += "else\n";
    s += "  PS1=" + Quoted(ShellPromptFromDos(dos_prompt, PromptDialect::kPosix)) + "\n";
    s += "fi\n";
  }
  return s;
}

// A directory of our own for the start-up file, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/qvshell.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()) != nullptr) {
      path_ = buf.data();
    } else {
      error_ = errno;
    }
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes a file; false (error() says why) when it cannot.
  bool Write(const std::string& name, const std::string& text, std::string& path) {
    if (path_.empty()) return false;
    path = path_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
      error_ = errno != 0 ? errno : EIO;
      return false;
    }
    return true;
  }
  int error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
};

// The door's environment with `set` on top (a value replaces the variable).
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!set.contains(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// SIGINT and SIGQUIT ignored while the child runs (as system() does), so a
// Ctrl-C meant for a child in our own process group does not end the door.
class IgnoreTerminalSignals {
 public:
  IgnoreTerminalSignals() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &int_);
    sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~IgnoreTerminalSignals() {
    sigaction(SIGINT, &int_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }

 private:
  struct sigaction int_{}, quit_{};
};

// Makes the door's process group the terminal's foreground again; SIGTTOU,
// which a background group gets for asking, is blocked meanwhile.
void TakeForeground(int fd) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetpgrp(fd, getpgrp());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

std::string ShellPromptFromDos(std::string_view dos_prompt, PromptDialect dialect) {
  const bool bash = dialect == PromptDialect::kBash || dialect == PromptDialect::kBashPosix;
  const bool history = dialect == PromptDialect::kPosixHistory || dialect == PromptDialect::kBashPosix;
  // Expansion takes one backslash off before $ ` \; bash's escape decoding
  // halves a run of backslashes before that.
  std::string out;
  auto literal = [&](char c) {
    if (c == '\\') {
      out += bash ? "\\\\\\\\" : "\\\\";
    } else if (c == '$' || c == '`') {
      out += bash ? "\\\\" : "\\";
      out += c;
    } else if (c == '!' && history) {
      out += "!!";
    } else {
      out += c;
    }
  };
  for (std::size_t i = 0; i < dos_prompt.size(); ++i) {
    const char c = dos_prompt[i];
    if (c != '$' || i + 1 >= dos_prompt.size()) {
      literal(c);
      continue;
    }
    char code = dos_prompt[++i];
    if (code >= 'A' && code <= 'Z') code = static_cast<char>(code - 'A' + 'a');
    switch (code) {
      case '_':
        out += bash ? "\\n" : "\n";
        break;
      case 'p':
        out += "${PWD}";
        break;
      case 'g':
        literal('>');
        break;
      case 'l':
        literal('<');
        break;
      case 'b':
        literal('|');
        break;
      case 'q':
        literal('=');
        break;
      case 's':
        literal(' ');
        break;
      case 'a':
        literal('&');
        break;
      case 'c':
        literal('(');
        break;
      case 'f':
        literal(')');
        break;
      case '$':
        literal('$');
        break;
      case 'e':
        out += '\x1b';
        break;
      case 'h':
        out += '\b';
        break;
      case 't':
        if (bash) out += "\\t";
        break;
      case 'd':
        if (bash) out += "\\d";
        break;
      default:
        break;  // $n (no drive letters here), $v and unknown codes show nothing
    }
  }
  return out;
}

TerminalRunResult RunOnTerminal(const TerminalRun& run) {
  TerminalRunResult result;
  if (run.terminal_fd < 0) {
    result.exec_error = DosErrorFromErrno(EBADF, OsCall::kOther);
    return result;
  }
  // A terminal on 0, 1 or 2 would be dup2-ed onto itself, which keeps its
  // close-on-exec flag: a copy above them is given instead.
  const int tty = fcntl(run.terminal_fd, F_DUPFD_CLOEXEC, 3);
  if (tty < 0) {
    result.exec_error = ExecErrorFromErrno(errno);
    return result;
  }

  std::map<std::string, std::string> env_set;
  if (!run.dos_prompt.empty()) env_set["PROMPT"] = run.dos_prompt;
  std::vector<std::string> argv;
  ScratchDir scratch;
  if (!run.command.empty()) {
    argv = {"/bin/sh", "-c", run.command};
  } else {
    const ShellKind kind = KindOf(run.shell);
    std::string rc;
    const bool have_rc = kind != ShellKind::kOther && scratch.Write("rc", StartupScript(run.dos_prompt), rc);
    if (kind != ShellKind::kOther && !have_rc) result.prompt_error = scratch.error() != 0 ? scratch.error() : EIO;
    argv = {run.shell};
    if (have_rc && kind == ShellKind::kBash) {
      const char* home = getenv("HOME");
      if (home != nullptr && *home != 0) env_set["QV_USER_RC"] = std::string(home) + "/.bashrc";
      argv.insert(argv.end(), {"--rcfile", rc});
    } else if (have_rc) {
      if (const char* user_env = getenv("ENV"); user_env != nullptr && *user_env != 0) {
        env_set["QV_USER_RC"] = user_env;
      }
      env_set["ENV"] = rc;
    }
    if (kind != ShellKind::kOther) argv.push_back("-i");
  }
  const std::vector<std::string> env = ChildEnvironment(env_set);

  // Job control only on our own controlling terminal: the child leads a
  // process group of its own and takes the terminal's foreground.
  const bool job_control = tcgetpgrp(tty) == getpgrp();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, tty, fd);
  if (job_control) posix_spawn_file_actions_addtcsetpgrp_np(&actions, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  if (job_control) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  if (run.clear_screen) WriteAll(tty, "\x1b[0m\x1b[H\x1b[2J");
  WriteAll(tty, run.banner);
  {
    IgnoreTerminalSignals ignore;
    pid_t pid = 0;
    const int err = posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
    if (err != 0) {
      result.exec_error = ExecErrorFromErrno(err);
    } else {
      int status = 0;
      pid_t got;
      do {
        got = waitpid(pid, &status, 0);
      } while (got < 0 && errno == EINTR);
      if (got == pid && WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
      } else if (got == pid && WIFSIGNALED(status)) {
        result.exit_status = 128 + WTERMSIG(status);
      }
      if (!run.command.empty() && result.exit_status == kShellNotFound) result.exec_error = kExecNotFound;
      if (!run.command.empty() && result.exit_status == kShellCannotRun) result.exec_error = kExecBadFormat;
    }
  }
  if (job_control) TakeForeground(tty);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(tty);
  return result;
}

}  // namespace qv::platform
