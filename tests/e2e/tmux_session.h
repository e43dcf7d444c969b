// A program on a real terminal for end-to-end tests: a private tmux server
// (its socket in a directory of the test's own, so parallel tests never meet)
// running one command in one window. The test types as the caller would and
// reads the screen back.
//
// The command is held at a gate until the transcript (every byte the program
// writes to its terminal) is being recorded, so nothing it shows is missed,
// not even a message written just before it ends. The window stays after the
// program has ended, for its last screen and its exit status.
//
// Must never: sleep for a fixed time to let the program catch up. Every wait
// polls for a state with a deadline.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test {

// What to start and how.
struct TerminalProgram {
  std::filesystem::path cwd;
  std::string program;  // absolute path
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // set on top of the test's own
  std::vector<std::string> unset_env;                    // removed first
  std::optional<std::filesystem::path> stdout_file;      // standard output goes there, not to the terminal
  std::optional<std::filesystem::path> stdin_file;       // standard input comes from there
  int columns = 80;
  int rows = 50;
  // Off: the terminal ignores the program's switch to its alternate screen,
  // so what the program leaves on the screen stays there after it ends (as on
  // a DOS console).
  bool alternate_screen = true;
};

class TmuxSession {
 public:
  // Starts the server and the program; `dir` holds the socket, the
  // configuration and the transcript. Check started() before using it.
  TmuxSession(const std::filesystem::path& dir, const TerminalProgram& program);
  ~TmuxSession();  // kills the server and with it the program
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Empty when the session runs; otherwise what went wrong.
  const std::string& error() const { return error_; }
  bool started() const { return error_.empty(); }

  void Type(std::string_view text);     // literally, one key per character
  void Key(std::string_view tmux_key);  // a named key: "Enter", "Escape", "F1"
  void Bytes(std::string_view raw);     // exactly these bytes, as a terminal would send them
  void TypeLine(std::string_view text) {
    Type(text);
    Key("Enter");
  }

  // The visible window, one line per row, trailing blanks and empty rows at
  // the end removed; with history, the lines scrolled off the top come first.
  std::string Screen(bool with_history = false) const;
  // Polls the screen until it contains `text`; false at the deadline.
  bool WaitForScreen(std::string_view text, std::chrono::milliseconds deadline = std::chrono::seconds(30));
  // Polls until the screen no longer contains `text`.
  bool WaitForScreenWithout(std::string_view text,
                            std::chrono::milliseconds deadline = std::chrono::seconds(30));

  // The program's exit status once it has ended; nullopt at the deadline.
  std::optional<int> WaitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(60));
  bool Ended() const;

  // The program's process id while it runs; -1 when it cannot be told.
  int ProgramPid() const;
  // Closes the terminal, as closing its window does: the program gets the
  // hang-up, and its exit status is lost with the shell that waited for it.
  void Close();

  // Everything the program wrote to the terminal, control sequences removed.
  std::string Transcript() const;
  // Whether `text` was ever written, however the terminal library spread it
  // out: compared with all blanks and line breaks removed from both.
  bool TranscriptHas(std::string_view text) const;

 private:
  bool Tmux(const std::vector<std::string>& args, std::string* out = nullptr) const;
  bool PaneDead() const;

  std::filesystem::path socket_;
  std::filesystem::path transcript_;
  std::filesystem::path status_;
  std::string error_;
};

// `s` quoted for /bin/sh.
std::string ShellQuote(std::string_view s);

// Runs a program to its end with its output collected; the exit status, or
// -1 when it could not be run or was killed.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace qv::test
