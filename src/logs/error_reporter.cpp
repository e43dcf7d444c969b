/*
 * Turns a reported error into log records, a one-line summary on standard error and, where the
 * program must stop, a message on the local screen. Non-fatal errors and refusals return to the
 * caller, while the fatal, crash and halt paths all finish in EndProgram. Halts and crashes write
 * their records before drawing the box, because nothing runs after the exit. Callers reach the
 * port, the program path and the memory figure through hooks_, so each optional hook is tested
 * before it is called.
 */
#include "logs/error_reporter.h"

#include <string>

#include "output/display_setup.h"
#include "output/display_services_state.h"
#include "output/prompt_file.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/memory_info.h"
#include "platform/process.h"
#include "support/program_exit.h"
#include "logs/qvlog.h"
#include "support/std_out.h"
#include "records/visit_state.h"
#include "output/output_state.h"

namespace qv {

namespace {

constexpr std::uint8_t kHaltAttr = 7;
// The halt box: columns 10 to 70, rows 10 to 17 (HaltNode: to 15).
constexpr int kHaltX1 = 10, kHaltY1 = 10, kHaltX2 = 70;
// The restart line on row 15 lies inside the taller box, whose frame ends on row 17, but would
// fall on the bottom frame of the HaltNode box. That is why HaltNode leaves it out; moving any of
// these rows means checking the others.
constexpr int kHaltWithErrorY2 = 17, kHaltNodeY2 = 15;
constexpr int kMsg1Row = 12, kMsg2Row = 13, kRestartRow = 15;

std::string NodeText() { return std::to_string(Visit().MqConfig.NodeId); }

}  // namespace

// A bound hook wins. An empty native path is returned as it is, without going through the drive
// map.
std::string QvErrorReporter::ProgramPathText() {
  if (hooks_.ProgramPath) return hooks_.ProgramPath();
  const std::string native = platform::ProgramPath();
  return native.empty() ? native : platform::DosFormOfNative(native, platform::DriveMapFromEnvironment());
}

std::string QvErrorReporter::FreeMemoryText() {
  return std::to_string(hooks_.FreeMemory ? hooks_.FreeMemory() : platform::FreeMemoryBytes());
}

void QvErrorReporter::NoteError(std::string_view message) {
  // The caller hears of it only when someone is on, and only when the prompt
  // file is open: a report must not turn into a fatal prompt read.
  if (hooks_.CallerOnLine && hooks_.CallerOnLine() && Out().Prompts.PromptMode != pfNone) {
    WriteLnStdOut("");
    Out().Display.SubText[1] = message;
    WriteLnStdOut(GetText(tfSystemError));
    WriteLnStdOut(GetText(tfSysopNotified));
  }
  const std::string text(message);
  NoteOnPrinter("NON-FATAL error on Node " + NodeText() + ": " + text);
  // Only the heading goes through NoteInFile, which also puts the "See ERROR.LOG" line in the
  // activity log. The details use AddToFile, so a report leaves one such pointer and not one per
  // line.
  NoteInFile("NON-FATAL error on node " + NodeText() + ": " + ErrorTimeDateStamp());
  AddToFile(" - Program : " + ProgramPathText());
  AddToFile(" - Memory  : " + FreeMemoryText());
  AddToFile(" - Error   : " + text);
}

void QvErrorReporter::FatalError(std::string_view text) { FatalReport(text, {}); }

void QvErrorReporter::FatalOsError(std::string_view text, std::string_view os_detail) {
  FatalReport(text, os_detail);
}

// An empty os_detail, as FatalError passes, drops both the System line and the bracketed part of
// the summary. Unlike a halt, this path draws no box: the text is written on a cleared screen.
void QvErrorReporter::FatalReport(std::string_view text, std::string_view os_detail) {
  platform::Console& con = platform::CurrentConsole();
  con.ClrScr();
  UnHookDisplay();
  WriteLnStdOut(text);
  // With less than 1024 bytes free, these log calls put the out-of-space text on standard output
  // and return, so the report still reaches Tell and the exit.
  NoteInFile("FATAL ERROR on Node " + NodeText() + ": " + ErrorTimeDateStamp());
  AddToFile(" - Program : " + ProgramPathText());
  AddToFile(" - Error: " + std::string(text));
  if (!os_detail.empty()) AddToFile(" - System  : " + std::string(os_detail));
  Tell(std::string(text) + (os_detail.empty() ? "" : " (" + std::string(os_detail) + ")"));
  EndProgram();
}

// Leaves the screen alone and returns, so ending the program is up to the caller.
void QvErrorReporter::NoteRefusal(std::string_view reason) {
  NoteInFile("REFUSED on Node " + NodeText() + ": " + ErrorTimeDateStamp());
  AddToFile(" - Program : " + ProgramPathText());
  AddToFile(" - Reason  : " + std::string(reason));
  Tell(reason);
}

// The line feed is part of the text, so a bound StandardError hook receives it too. With no
// program name known, "disk full" becomes "fennick: disk full".
void QvErrorReporter::Tell(std::string_view line) {
  const std::string program = platform::ProgramName();
  const std::string name = program.empty() ? "fennick" : program;
  const std::string text = name + ": " + std::string(line) + "\n";
  if (hooks_.StandardError) {
    hooks_.StandardError(text);
  } else {
    platform::WriteStandardError(text);
  }
}

// The two messages are joined by one space, and an empty msg2 adds no trailing space.
void QvErrorReporter::LogHalt(std::string_view msg1, std::string_view msg2) {
  NoteInFile("HALTED on Node " + NodeText() + ": " + ErrorTimeDateStamp());
  AddToFile(" - Program : " + ProgramPathText());
  AddToFile(" - Error   : " + std::string(msg1) + (msg2.empty() ? "" : " " + std::string(msg2)));
  Tell(std::string(msg1) + (msg2.empty() ? "" : " " + std::string(msg2)));
}

void QvErrorReporter::LogFatalError(std::string_view text, int error_value) {
  CrashReport(text, error_value, {});
}

void QvErrorReporter::LogFatalOsError(std::string_view text, int error_value, std::string_view os_detail) {
  CrashReport(text, error_value, os_detail);
}

void QvErrorReporter::CrashReport(std::string_view text, int error_value, std::string_view os_detail) {
  // Hang up first: the caller must not sit on a dead line while the report
  // is written.
  if (hooks_.Connected && hooks_.Connected() && hooks_.DropDtr) hooks_.DropDtr(false);
  // Closing the port does not depend on carrier: it happens even when nobody was connected, but
  // after the hang-up, which needs the port.
  if (hooks_.AsyncClose) hooks_.AsyncClose();
  const std::string what(text);
  // The same description serves the log, the summary and the second line of the box. For text
  // "Open" and error 5 the first box line reads "Open.  #: 5".
  const std::string desc = ErrorMessage(error_value);
  WriteLogEnt("SYSTEM CRASH - Node: " + NodeText());
  AddLogEnt(" - Program : " + ProgramPathText());
  AddLogEnt(" - Memory  : " + FreeMemoryText());
  AddLogEnt(" - During  : " + what);
  AddLogEnt(" - DESC    : " + desc);
  if (!os_detail.empty()) AddLogEnt(" - System  : " + std::string(os_detail));
  AddLogEnt(" - When    : " + ErrorTimeDateStamp());
  Tell(what + ": " + desc + (os_detail.empty() ? "" : " (" + std::string(os_detail) + ")"));
  // The crash report above is the record: the box alone follows.
  DrawHaltBox(kHaltWithErrorY2, what + ".  #: " + std::to_string(error_value), desc);
  platform::CurrentConsole().FastCenter(HaltRestartText, kRestartRow, kHaltAttr);
  EndProgram();
}

// The window is set to the full screen and the attribute chosen before clearing, so that no
// smaller window left by the display code limits the box. The caller adds the restart line itself,
// if its box has room.
void QvErrorReporter::DrawHaltBox(int bottom_row, std::string_view msg1, std::string_view msg2) {
  UnHookDisplay();
  platform::Console& con = platform::CurrentConsole();
  con.Window(1, 1, platform::kScreenColumns, con.ScreenRows());
  con.SetTextAttr(kHaltAttr);
  con.ClrScr();
  con.FrameWindow(kHaltX1, kHaltY1, kHaltX2, bottom_row, kHaltAttr, kHaltAttr, HaltHeader);
  con.FastCenter(msg1, kMsg1Row, kHaltAttr);
  con.FastCenter(msg2, kMsg2Row, kHaltAttr);
}

void QvErrorReporter::HaltWithError(std::string_view msg1, std::string_view msg2) {
  LogHalt(msg1, msg2);
  DrawHaltBox(kHaltWithErrorY2, msg1, msg2);
  platform::CurrentConsole().FastCenter(HaltRestartText, kRestartRow, kHaltAttr);
  EndProgram();
}

void QvErrorReporter::HaltNode(std::string_view msg1, std::string_view msg2) {
  LogHalt(msg1, msg2);
  DrawHaltBox(kHaltNodeY2, msg1, msg2);
  EndProgram();
}

// The single way out of the fatal paths. The cursor is restored first, since TerminateProgram does
// not come back.
void QvErrorReporter::EndProgram() {
  platform::CurrentConsole().NormalCursor();
  TerminateProgram(kFatalExitCode);
}

}  // namespace qv
