#include "support/errprocs.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/path_reason.h"
#include "support/program_exit.h"
#include "support/std_out.h"

namespace qv {

namespace {

// Builds the whole line before writing it; a blank separates the two parts only when b is not
// empty.
void Line(std::string_view a, std::string_view b = {}) {
  std::string s(a);
  if (!b.empty()) s.append(" ").append(b);
  s.push_back('\n');
  std::fwrite(s.data(), 1, s.size(), stderr);
}

PlainErrorReporter& Plain() {
  static PlainErrorReporter plain;
  return plain;
}

// The pointer is borrowed: nothing here deletes it, so a reporter must outlive its time in the
// slot. Null selects the plain one.
struct ReporterSlot {
  ErrorReporter* current = nullptr;
};

ReporterSlot& Slot() {
  static ReporterSlot slot;
  return slot;
}

}  // namespace

void PlainErrorReporter::NoteError(std::string_view message) { Line(message); }
void PlainErrorReporter::FatalError(std::string_view text) {
  Line(text);
  TerminateProgram(1);
}
void PlainErrorReporter::LogFatalError(std::string_view text, int error_value) {
  Line(text, "(error " + std::to_string(error_value) + ")");
  TerminateProgram(1);
}
void ErrorReporter::FatalOsError(std::string_view text, std::string_view) {
  FatalError(text);
  TerminateProgram(1);
}
void PlainErrorReporter::FatalOsError(std::string_view text, std::string_view os_detail) {
  Line(text, os_detail.empty() ? std::string_view{} : "(" + std::string(os_detail) + ")");
  TerminateProgram(1);
}
void ErrorReporter::LogFatalOsError(std::string_view text, int error_value, std::string_view) {
  LogFatalError(text, error_value);
  TerminateProgram(1);
}
void PlainErrorReporter::LogFatalOsError(std::string_view text, int error_value, std::string_view os_detail) {
  Line(text, "(error " + std::to_string(error_value) + ")" +
                 (os_detail.empty() ? "" : ": " + std::string(os_detail)));
  TerminateProgram(1);
}
void PlainErrorReporter::HaltWithError(std::string_view msg1, std::string_view msg2) {
  Line(msg1, msg2);
  TerminateProgram(1);
}
void PlainErrorReporter::HaltNode(std::string_view msg1, std::string_view msg2) {
  Line(msg1, msg2);
  TerminateProgram(1);
}
void PlainErrorReporter::NoteRefusal(std::string_view reason) { Line(reason); }

ErrorReporter& CurrentErrorReporter() { return Slot().current ? *Slot().current : Plain(); }

// The previous value may be null; passing it back in restores the earlier state.
ErrorReporter* SetErrorReporter(ErrorReporter* reporter) {
  ErrorReporter* previous = Slot().current;
  Slot().current = reporter;
  return previous;
}

void NoteError(std::string_view ErrorMessage) { CurrentErrorReporter().NoteError(ErrorMessage); }
// A reporter must end the program; should one return, the program ends anyway.
void FatalError(std::string_view Txt) {
  CurrentErrorReporter().FatalError(Txt);
  TerminateProgram(1);
}
void LogFatalError(std::string_view Txt, int ErrorValue) {
  CurrentErrorReporter().LogFatalError(Txt, ErrorValue);
  TerminateProgram(1);
}
void FatalFileError(std::string_view Txt, int ErrorValue, std::string_view dos_path) {
  const std::string detail = platform::FileErrorDetail(dos_path, ErrorValue);
  CurrentErrorReporter().FatalOsError(Txt, detail);
  TerminateProgram(1);
}
void LogFatalFileError(std::string_view Txt, int ErrorValue, std::string_view dos_path) {
  const std::string detail = platform::FileErrorDetail(dos_path, ErrorValue);
  CurrentErrorReporter().LogFatalOsError(Txt, ErrorValue, detail);
  TerminateProgram(1);
}
void HaltWithError(std::string_view Msg1, std::string_view Msg2) {
  CurrentErrorReporter().HaltWithError(Msg1, Msg2);
  TerminateProgram(1);
}
void HaltNode(std::string_view Msg1, std::string_view Msg2) {
  CurrentErrorReporter().HaltNode(Msg1, Msg2);
  TerminateProgram(1);
}

void RefuseRun(std::string_view text, int exit_code, std::string_view reason) {
  WriteLnStdOut(text);
  CurrentErrorReporter().NoteRefusal(reason.empty() ? text : reason);
  platform::CurrentConsole().NormalCursor();
  // The caller's own exit code is passed on here, where the fatal reports use 1.
  TerminateProgram(exit_code);
}

}  // namespace qv
