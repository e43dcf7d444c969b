// The full error reporter that start-up installs (SetErrorReporter): the
// four strengths of errprocs.h with their log lines, the caller's notice,
// the hang-up and the "PROGRAM HALTED" box on the local console.
//
// What it needs of the communication operations comes through
// ErrorReportHooks, which start-up binds; an empty hook means "nobody on
// line" and "nothing to hang up", so the reporter also works before the port
// is set up.
//
// Must never: return from a fatal path (they end with exit code 1), or let a
// log file that cannot be written stop the report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/errprocs.h"

namespace qv {

inline constexpr int kFatalExitCode = 1;
inline constexpr std::string_view HaltHeader = " PROGRAM HALTED ";
inline constexpr std::string_view HaltRestartText = "Please correct & restart";

struct ErrorReportHooks {
  // Someone is on line to be told of a non-fatal error: the modem driver is
  // in use, or the local driver reports a local caller on line.
  std::function<bool()> CallerOnLine;
  // The communication operations of the crash path: carrier present
  // (Connected), DropDtr and closing the port (AsyncClose).
  std::function<bool()> Connected;
  std::function<void(bool)> DropDtr;
  std::function<void()> AsyncClose;
  // The crash report's program path and free memory; empty: the program's
  // own file in DOS form and the platform's figure.
  std::function<std::string()> ProgramPath;
  std::function<std::int64_t()> FreeMemory;
  // Where a report's one-line summary goes for whoever started the program;
  // empty: the standard error.
  std::function<void(std::string_view line)> StandardError;
};

class QvErrorReporter : public ErrorReporter {
 public:
  QvErrorReporter() = default;
  explicit QvErrorReporter(ErrorReportHooks hooks) : hooks_(std::move(hooks)) {}

  ErrorReportHooks& hooks() { return hooks_; }

  void NoteError(std::string_view message) override;
  [[noreturn]] void FatalError(std::string_view text) override;
  // The report with a " - System  : PATH: reason" line after the error, and
  // the reason on the standard error's summary line.
  [[noreturn]] void FatalOsError(std::string_view text, std::string_view os_detail) override;
  [[noreturn]] void LogFatalError(std::string_view text, int error_value) override;
  // The crash report with a " - System  : PATH: reason" line after DESC,
  // and the reason on the standard error's summary line.
  [[noreturn]] void LogFatalOsError(std::string_view text, int error_value,
                                    std::string_view os_detail) override;
  [[noreturn]] void HaltWithError(std::string_view msg1, std::string_view msg2) override;
  [[noreturn]] void HaltNode(std::string_view msg1, std::string_view msg2) override;
  // ERROR.LOG ("REFUSED on Node n", the reason) and the standard error.
  void NoteRefusal(std::string_view reason) override;

 private:
  // The one-line summary on the standard error: "<program>: <line>".
  void Tell(std::string_view line);
  // The report of FatalError and FatalOsError.
  [[noreturn]] void FatalReport(std::string_view text, std::string_view os_detail);
  // The crash report of LogFatalError and LogFatalOsError.
  [[noreturn]] void CrashReport(std::string_view text, int error_value, std::string_view os_detail);
  // ERROR.LOG's record of a halt that no crash report came before.
  void LogHalt(std::string_view msg1, std::string_view msg2);
  std::string ProgramPathText();
  std::string FreeMemoryText();
  // Clears the screen and draws the halt box down to `bottom_row`.
  void DrawHaltBox(int bottom_row, std::string_view msg1, std::string_view msg2);
  [[noreturn]] void EndProgram();

  ErrorReportHooks hooks_;
};

}  // namespace qv
