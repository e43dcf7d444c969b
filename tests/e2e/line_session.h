// A program started the way a BBS starts a door on a line of its own, for
// end-to-end tests: standard input and output on pipes (no controlling
// terminal at all), or on a pty that is also its controlling terminal. The
// test plays the caller at the other end, sends signals and collects the
// exit status.
//
// Must never: sleep for a fixed time to let the program catch up (every
// wait polls for a state with a deadline), or leave the program running
// after the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test {

struct LineProgram {
  std::filesystem::path cwd;
  std::string program;  // absolute path
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // set on top of the test's own
  std::vector<std::string> unset_env;                    // removed first
  // Standard input, output and error on one pty that is the program's
  // controlling terminal; otherwise three pipes and no terminal.
  bool pty = false;
  // Pipes only: the output pipe is already full when the program starts and
  // nobody reads it (a caller whose reader stopped reading).
  bool output_pipe_full = false;
  // Started with SIGHUP ignored, as nohup starts a program.
  bool ignore_sighup = false;
};

class LineSession {
 public:
  explicit LineSession(const LineProgram& program);
  ~LineSession();  // kills the program when it still runs
  LineSession(const LineSession&) = delete;
  LineSession& operator=(const LineSession&) = delete;

  // Empty when the program runs; otherwise what went wrong.
  const std::string& error() const { return error_; }
  bool started() const { return error_.empty(); }
  pid_t pid() const { return pid_; }

  // Writes to the program's standard input, as the caller typing.
  void Type(std::string_view text);
  // Reads the program's output until it holds `text`; false at the deadline.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds deadline = std::chrono::seconds(15));
  // What the program wrote to its standard output (on a pty, to the pty).
  const std::string& Output() const { return out_; }
  // What it wrote to its standard error (pipes only).
  const std::string& ErrorOutput() const { return err_; }

  // Closes the program's standard input, as a caller hanging up (pipes
  // only; on a pty the line stays).
  void HangUp();

  bool Signal(int sig) const;
  // The exit code once the program has ended (128 + n when signal n ended
  // it); nullopt at the deadline. Reads the error output meanwhile, and the
  // standard output unless nobody is to read it.
  std::optional<int> WaitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(15));

 private:
  void Pump();  // takes whatever the program has written, without waiting

  pid_t pid_ = -1;
  int in_fd_ = -1;   // the program's standard input (the pty master when pty)
  int out_fd_ = -1;  // its standard output (the same master when pty)
  int err_fd_ = -1;  // its standard error (pipes only)
  bool read_output_ = true;
  std::optional<int> status_;
  std::string out_, err_;
  std::string error_;
};

}  // namespace qv::test
