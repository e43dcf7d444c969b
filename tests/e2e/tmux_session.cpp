/*
 * Drives one program in a detached tmux server by running the tmux client once for each request.
 * The constructor starts a shell that blocks on a tmux channel, attaches the recorder to its pane
 * and only then signals the channel. After that, input goes in through send-keys and the screen
 * comes out through capture-pane. Two files in the session directory carry the rest: the raw
 * transcript, appended by the recorder, and the exit status, written by the shell. The waiting
 * methods poll these sources until a deadline.
 */
#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

namespace qv::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr const char* kSessionName = "qv";
constexpr const char* kGateChannel = "qv-gate";

// Rows are stripped first, so a row of spaces counts as empty when the tail is cut: "ab  \n\n  \n"
// becomes "ab\n". Empty rows between text stay, and a blank screen gives "".
std::string TrimScreen(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  for (auto& l : lines) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string WithoutBlanks(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
  }
  return out;
}

// Terminal output with the escape and control sequences taken out; carriage
// returns become line breaks.
std::string StripControls(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Unsigned, so that the bytes of multi-byte UTF-8 characters, all 0x80 and up, pass the 0x20
    // test below instead of comparing as negative where char is signed.
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c == 0x1B && i + 1 < raw.size()) {
      const char kind = raw[++i];
      if (kind == '[') {  // CSI: parameters, then one final byte
        while (i + 1 < raw.size() && !(raw[i + 1] >= 0x40 && raw[i + 1] <= 0x7E)) ++i;
        // Steps onto the final byte; the loop's increment then passes it. For ESC [ 2 J from 0, i
        // is 1 at the bracket, 2 after the scan and 3 here, on the J.
        ++i;
        out += ' ';              // cursor motion stands where blanks may have been
      } else if (kind == ']') {  // OSC: up to BEL or ESC backslash
        while (i + 1 < raw.size() && raw[i + 1] != '\a' && raw[i + 1] != 0x1B) ++i;
        ++i;
      } else if (kind == '(' || kind == ')' || kind == '*' || kind == '+') {
        ++i;  // character set designation
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      out += '\n';
    } else if (c >= 0x20) {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

// Between single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'. An empty string gives '' and so remains an
// argument.
std::string ShellQuote(std::string_view s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  int fds[2];
  // Close-on-exec drops the child's two pipe descriptors at exec; the copies dup2 makes on stdout
  // and stderr lack the flag and stay open.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when exec fails. _exit leaves the parent's copied stdio buffers and exit
    // handlers alone.
    _exit(127);
  }
  // While the parent held this write end, the read below would never see end of file.
  close(fds[1]);
  std::string collected;
  char buf[4096];
  // The pipe is drained before the child is waited for: a child with more output than the pipe
  // holds would block, and waitpid with it.
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      collected.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (output) *output = collected;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TmuxSession::TmuxSession(const fs::path& dir, const TerminalProgram& program)
    : socket_(dir / "tmux.sock"), transcript_(dir / "terminal.out"), status_(dir / "exit.status") {
  const fs::path config = dir / "tmux.conf";
  {
    std::ofstream conf(config);
    conf << "set -g remain-on-exit on\n"
         << "set -g status off\n"
         << "set -g history-limit 10000\n";
    if (!program.alternate_screen) conf << "set -wg alternate-screen off\n";
  }

  // The shell stays the program's parent to note its exit status: tmux's own
  // account of it is lost now and then while the transcript is recorded.
  std::string command = "tmux -S " + ShellQuote(socket_.string()) + " wait-for " + kGateChannel + " && cd " +
                        ShellQuote(program.cwd.string()) + " && env";
  // env takes its options before the assignments, so the removals come first. Of two assignments
  // to one name the later wins, so program.env can override the locale set here.
  for (const auto& name : program.unset_env) command += " -u " + ShellQuote(name);
  // The screens are compared with code page 437 shown as Unicode.
  command += " LANG=C.UTF-8 LC_ALL=C.UTF-8";
  for (const auto& [name, value] : program.env) command += " " + ShellQuote(name + "=" + value);
  command += " " + ShellQuote(program.program);
  for (const auto& a : program.args) command += " " + ShellQuote(a);
  if (program.stdout_file) command += " >" + ShellQuote(program.stdout_file->string());
  if (program.stdin_file) command += " <" + ShellQuote(program.stdin_file->string());
  const std::string status_tmp = status_.string() + ".tmp";
  // After a semicolon, so a failing program is noted too. The status is written aside and renamed,
  // because Ended() takes the file's mere existence as the end and must not meet a half-written
  // one.
  command += "; echo $? >" + ShellQuote(status_tmp) + " && mv " + ShellQuote(status_tmp) + " " +
             ShellQuote(status_.string());

  std::string out;
  if (RunProgram(
          {"tmux", "-u", "-S", socket_.string(), "-f", config.string(), "new-session", "-d", "-s", kSessionName,
           "-x", std::to_string(program.columns), "-y", std::to_string(program.rows), command},
          &out) != 0) {
    error_ = "tmux new-session failed (is tmux installed?): " + out;
    return;
  }
  if (!Tmux({"pipe-pane", "-o", "-t", kSessionName, "cat >>" + ShellQuote(transcript_.string())}, &out)) {
    error_ = "tmux pipe-pane failed: " + out;
    return;
  }
  // Opens the gate. tmux remembers a signal that comes before its waiter, so the shell need not
  // have reached its wait-for yet. After either early return above, the gate stays shut and the
  // program does not start.
  if (!Tmux({"wait-for", "-S", kGateChannel}, &out)) error_ = "tmux wait-for failed: " + out;
}

TmuxSession::~TmuxSession() { Tmux({"kill-server"}); }

bool TmuxSession::Tmux(const std::vector<std::string>& args, std::string* out) const {
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, out) == 0;
}

void TmuxSession::Type(std::string_view text) {
  // -l stops tmux from looking up key names, so "Enter" is typed as five letters; -- keeps text
  // that begins with a dash from being read as an option.
  if (!text.empty()) Tmux({"send-keys", "-t", kSessionName, "-l", "--", std::string(text)});
}

void TmuxSession::Key(std::string_view tmux_key) {
  Tmux({"send-keys", "-t", kSessionName, std::string(tmux_key)});
}

void TmuxSession::Bytes(std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<std::string> args = {"send-keys", "-t", kSessionName, "-H"};
  for (const char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    args.push_back(std::string{kHex[b >> 4], kHex[b & 15]});
  }
  if (!raw.empty()) Tmux(args);
}

std::string TmuxSession::Screen(bool with_history) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", kSessionName};
  if (with_history) args.insert(args.end(), {"-S", "-"});
  std::string out;
  if (!Tmux(args, &out)) return "";
  return TrimScreen(out);
}

bool TmuxSession::WaitForScreen(std::string_view text, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    // Looked at before the clock, so even a zero deadline gets one look.
    if (Screen().find(text) != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TmuxSession::WaitForScreenWithout(std::string_view text, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    if (Screen().find(text) == std::string::npos) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TmuxSession::PaneDead() const {
  std::string out;
  // tmux ends its answer with a line break, so only the start is compared.
  return Tmux({"display-message", "-p", "-t", kSessionName, "#{pane_dead}"}, &out) && out.rfind("1", 0) == 0;
}

bool TmuxSession::Ended() const { return fs::exists(status_) || PaneDead(); }

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    // The shell writes the status file before it ends, so a dead pane
    // without one never ran the program.
    const bool dead = PaneDead();
    // Read after the pane was asked: in the other order, a shell that wrote the file and ended
    // between the two steps would be reported as -1.
    std::ifstream in(status_);
    int status = 0;
    if (in >> status) return status;
    if (dead) return -1;
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

int TmuxSession::ProgramPid() const {
  std::string out;
  if (!Tmux({"display-message", "-p", "-t", kSessionName, "#{pane_pid}"}, &out)) return -1;
  const std::string shell = out.substr(0, out.find('\n'));
  // The shell's one child is the program (env replaced itself with it).
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  int pid = -1;
  if (!(children >> pid)) return -1;
  return pid;
}

void TmuxSession::Close() { Tmux({"kill-server"}); }

std::string TmuxSession::Transcript() const {
  std::ifstream in(transcript_, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return StripControls(raw);
}

bool TmuxSession::TranscriptHas(std::string_view text) const {
  // "New", a cursor move and "mail" match "New mail", since both sides shrink to "Newmail".
  return WithoutBlanks(Transcript()).find(WithoutBlanks(text)) != std::string::npos;
}

}  // namespace qv::test
