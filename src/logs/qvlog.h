// The activity log ACTIVITY.<node> of this node, the error file ERROR.LOG
// that every node shares, both in the BBS home directory, and their echo on
// the node's printer.
//
// Every line is one open, seek to the end, write, close, ended by CR LF,
// without locking, as the BBS's other programs append to these files (two
// nodes appending in the same instant can, as under DOS, cost one of the
// lines; a line is never split). The printer is the
// device named by the environment variable QVPRINTER (a DOS path, or a
// native one beginning with "/" that names the file itself whatever drive
// map is in force: a printer device, or a plain file that collects the
// lines); without it, or when it does not exist, nothing is printed, and it
// is never created. It is
// written only while the sysop's printer switch (node flag niLptr) is on,
// and skipped when it cannot be opened and the configuration asks to check
// first (mqPrinterOnline).
//
// Every line also goes, as "node N: line", to the slot LogHooks().SystemLog
// when it is bound (the system journal under QVSYSLOG; WireProgram binds
// it): activity lines as information, ERROR.LOG lines as errors, whether or
// not the file could be written.
//
// Must never: report a failure to its caller or end the program. A file that
// cannot be written is skipped; too little disk space for ERROR.LOG is told
// on the standard output and is the only sign.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/system_log.h"

namespace qv {

inline constexpr std::string_view PrinterVariable = "QVPRINTER";
// ERROR.LOG is not written with less free space than this on the current drive.
inline constexpr std::int64_t MinLogFreeBytes = 1024;
inline constexpr std::string_view OutOfDiskSpaceText = "Unable to write to ERROR.LOG. Out of disk space.";
inline constexpr std::size_t MaxLogPath = 79;

struct QvLogHooks {
  std::function<void(platform::SystemLogLevel level, std::string_view line)> SystemLog;
};
QvLogHooks& LogHooks();

std::string ActivityLogName();  // HomePath + "ACTIVITY." + node number
std::string ErrorLogName();     // HomePath + "ERROR.LOG"

// Appends Txt, colour codes removed and @-variables expanded, to the
// activity log; prints Txt unchanged when printer logging is on.
void WriteAct(std::string_view Txt);
// WriteAct of "      * " + Txt: an event of the caller on line.
void WriteActOnline(std::string_view Txt);
// Appends Txt to ERROR.LOG.
void AddToFile(std::string_view Txt);
// "hh:mm BBS ERROR - See ERROR.LOG" in the activity log, Txt in ERROR.LOG.
void NoteInFile(std::string_view Txt);
// Prints "BBS ERROR: " + Txt when printer logging is on.
void NoteOnPrinter(std::string_view Txt);
// The printer device can take output now.
bool PrinterIsReady();

}  // namespace qv
