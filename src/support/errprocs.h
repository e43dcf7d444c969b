// Error reporting in its four strengths. Every module reports trouble here
// and nowhere else:
//   NoteError      logged, the caller told, the door goes on;
//   FatalError     text only, logged and shown, the program ends;
//   LogFatalError  text and error code, caller hung up, crash report, ends;
//   HaltWithError / HaltNode  a framed box, the program ends.
// Every fatal path ends with exit code 1 and never returns.
//
// The operations forward to the installed ErrorReporter. The plain reporter
// (the default until start-up installs the full one, QvErrorReporter in
// errreport.h, with logs and halt box) writes the texts to standard error;
// tests install a recording one.
//
// ErrorMessage, ErrorTimeDateStamp, WriteLogEnt and AddLogEnt are the
// reporters' building blocks and never end the program.
#pragma once

#include <string>
#include <string_view>

namespace qv {

class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  virtual void NoteError(std::string_view message) = 0;
  // These must end the program (TerminateProgram) and never return.
  [[noreturn]] virtual void FatalError(std::string_view text) = 0;
  // FatalError about a file, with the Linux side ("PATH: reason") for the
  // sysop; by default the detail is dropped.
  [[noreturn]] virtual void FatalOsError(std::string_view text, std::string_view os_detail);
  [[noreturn]] virtual void LogFatalError(std::string_view text, int error_value) = 0;
  // The same for a file: `os_detail` is the Linux side ("PATH: reason",
  // platform/path_reason.h) for the sysop, beside the BBS's own text. A
  // reporter with nowhere to put it reports the rest.
  [[noreturn]] virtual void LogFatalOsError(std::string_view text, int error_value,
                                            std::string_view os_detail);
  [[noreturn]] virtual void HaltWithError(std::string_view msg1, std::string_view msg2) = 0;
  [[noreturn]] virtual void HaltNode(std::string_view msg1, std::string_view msg2) = 0;
  // A start-up check refused the run (RefuseRun): the reason is noted where
  // the sysop looks. Never ends the program itself.
  virtual void NoteRefusal(std::string_view reason) = 0;
};

// Writes each report as one line to standard error; fatal ones end with 1.
class PlainErrorReporter : public ErrorReporter {
 public:
  void NoteError(std::string_view message) override;
  [[noreturn]] void FatalError(std::string_view text) override;
  [[noreturn]] void FatalOsError(std::string_view text, std::string_view os_detail) override;
  [[noreturn]] void LogFatalError(std::string_view text, int error_value) override;
  [[noreturn]] void LogFatalOsError(std::string_view text, int error_value,
                                    std::string_view os_detail) override;
  [[noreturn]] void HaltWithError(std::string_view msg1, std::string_view msg2) override;
  [[noreturn]] void HaltNode(std::string_view msg1, std::string_view msg2) override;
  void NoteRefusal(std::string_view reason) override;
};

ErrorReporter& CurrentErrorReporter();
ErrorReporter* SetErrorReporter(ErrorReporter* reporter);  // nullptr: the plain one

void NoteError(std::string_view ErrorMessage);
[[noreturn]] void FatalError(std::string_view Txt);
// FatalError about DOS error `ErrorValue` on the file `dos_path`: the report
// adds the Linux path and the system's reason (FileErrorDetail).
[[noreturn]] void FatalFileError(std::string_view Txt, int ErrorValue, std::string_view dos_path);
[[noreturn]] void LogFatalError(std::string_view Txt, int ErrorValue);
// LogFatalError for DOS error `ErrorValue` on the file `dos_path`: the
// report adds the Linux path and the system's reason (FileErrorDetail).
[[noreturn]] void LogFatalFileError(std::string_view Txt, int ErrorValue, std::string_view dos_path);
[[noreturn]] void HaltWithError(std::string_view Msg1, std::string_view Msg2);
[[noreturn]] void HaltNode(std::string_view Msg1, std::string_view Msg2);
// A start-up check that refuses the run: `text` is the program's message to
// whoever started it (WriteLnStdOut), `reason` (the text when empty) is noted
// by the reporter (the full one: ERROR.LOG and standard error), and the
// program ends with `exit_code`. No refusal goes unrecorded.
[[noreturn]] void RefuseRun(std::string_view text, int exit_code, std::string_view reason = {});

// The text of an error code: DOS (1-17), run-time I/O (100-162), run-time
// (200-210), database sizing (1000-1005), BBS (9000-9006) and ISAM errors
// (9500-10460); "Unknown value: " + the code for any other.
std::string ErrorMessage(int ErrorCode);
// "Error occurred at hh:mm on mm/dd/yy", now.
std::string ErrorTimeDateStamp();
// Printer line, activity-log marker and ERROR.LOG line (NoteOnPrinter, then
// NoteInFile).
void WriteLogEnt(std::string_view Txt);
// Printer line and ERROR.LOG line (NoteOnPrinter, then AddToFile).
void AddLogEnt(std::string_view Txt);

}  // namespace qv
