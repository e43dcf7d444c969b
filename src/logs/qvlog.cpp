#include "logs/qvlog.h"

#include <memory>

#include "output/at_translate.h"
#include "platform/date_pictures.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "support/std_out.h"
#include "records/visit_state.h"

namespace qv {

namespace {

constexpr char kEofMark = 26;  // ^Z, which DOS editors leave at the end of a text file
constexpr std::uint8_t kAppendMode = platform::kOpenReadWrite | platform::kShareDenyNone;
constexpr std::uint8_t kPrinterMode = platform::kOpenWrite | platform::kShareDenyNone;

std::string CutPath(std::string s) {
  if (s.size() > MaxLogPath) s.resize(MaxLogPath);
  return s;
}

// Moves an append position back over a closing ^Z, so that the new line
// follows the text as a DOS append does. Errors leave the position at the end.
void SkipEofMark(platform::File& f, std::uint64_t size) {
  if (size == 0 || f.Seek(size - 1) != platform::kDosOk) return;
  char last = 0;
  std::size_t got = 0;
  if (f.Read(&last, 1, got) == platform::kDosOk && got == 1 && last == kEofMark) f.Seek(size - 1);
}

// One line appended to a text file (created when missing) in a single write.
// Every failure is silent.
void AppendLine(std::string_view path, std::string_view Txt) {
  platform::FileSystem& fs = platform::CurrentFs();
  std::unique_ptr<platform::File> f;
  if (fs.Exists(path)) {
    if (fs.Open(path, kAppendMode, f) != platform::kDosOk) return;
    std::uint64_t size = 0;
    if (f->Size(size) != platform::kDosOk || f->Seek(size) != platform::kDosOk) return;
    SkipEofMark(*f, size);
  } else if (fs.Create(path, f) != platform::kDosOk) {
    return;
  }
  std::string line(Txt);
  line += "\r\n";
  f->Write(line.data(), line.size());
}

std::string PrinterDevice() { return platform::GetEnvironmentString(PrinterVariable); }

// Opens the printer for writing. A name that begins with "/" is a native
// path ("/dev/usb/lp0", "/var/log/bbs/printer.txt") and names that file
// whatever drive map is in force; any other is a DOS path, mapped as every
// other path is.
int OpenPrinter(std::unique_ptr<platform::File>& f) {
  const std::string device = PrinterDevice();
  if (device.empty()) return platform::kDosFileNotFound;
  if (device.front() == '/') return platform::OpenNativeFile(device, kPrinterMode, f);
  return platform::CurrentFs().Open(device, kPrinterMode, f);
}

// The printer step of WriteAct: Txt exactly as given. The device must exist
// (it is never created, so a mistyped name cannot leave files behind); a
// plain file named as the printer collects the lines at its end.
void PrintLine(std::string_view Txt) {
  if ((Visit().NInfo.nFlags & niLptr) == 0) return;
  if ((Visit().MqConfig.MqFlags & mqPrinterOnline) != 0 && !PrinterIsReady()) return;
  std::unique_ptr<platform::File> f;
  if (OpenPrinter(f) != platform::kDosOk) return;
  std::uint64_t size = 0;
  if (f->Size(size) == platform::kDosOk) f->Seek(size);
  std::string line(Txt);
  line += "\r\n";
  f->Write(line.data(), line.size());
}

// The free-space rule of ERROR.LOG: false (and the message on the standard
// output) when the current drive has less than MinLogFreeBytes or its free
// space cannot be told.
bool RoomForErrorLog() {
  platform::FileSystem& fs = platform::CurrentFs();
  std::string cwd;
  const std::int64_t free_bytes = fs.GetCurrentDir(cwd) == platform::kDosOk ? fs.FreeSpace(cwd) : -1;
  if (free_bytes >= MinLogFreeBytes) return true;
  WriteLnStdOut(OutOfDiskSpaceText);
  return false;
}

void CopyToSystemLog(platform::SystemLogLevel level, std::string_view line) {
  const auto& copy = LogHooks().SystemLog;
  if (!copy) return;
  copy(level, "node " + std::to_string(Visit().MqConfig.NodeId) + ": " + std::string(line));
}

}  // namespace

QvLogHooks& LogHooks() {
  static QvLogHooks hooks;
  return hooks;
}

std::string ActivityLogName() {
  return CutPath(Visit().HomePath + "ACTIVITY." + std::to_string(Visit().MqConfig.NodeId));
}

std::string ErrorLogName() { return CutPath(Visit().HomePath + "ERROR.LOG"); }

void WriteAct(std::string_view Txt) {
  const std::string line = AtTranslate(Txt, false, true);
  AppendLine(ActivityLogName(), line);
  CopyToSystemLog(platform::SystemLogLevel::kInfo, line);
  PrintLine(Txt);
}

void WriteActOnline(std::string_view Txt) { WriteAct("      * " + std::string(Txt)); }

void AddToFile(std::string_view Txt) {
  CopyToSystemLog(platform::SystemLogLevel::kError, Txt);
  if (!RoomForErrorLog()) return;
  AppendLine(ErrorLogName(), Txt);
}

void NoteInFile(std::string_view Txt) {
  if (!RoomForErrorLog()) {
    // No room on the disk: the journal is then the only record.
    CopyToSystemLog(platform::SystemLogLevel::kError, Txt);
    return;
  }
  WriteAct(platform::CurrentTimeString("hh:mm") + " BBS ERROR - See ERROR.LOG");
  AddToFile(Txt);
}

void NoteOnPrinter(std::string_view Txt) { PrintLine("BBS ERROR: " + std::string(Txt)); }

// The BIOS reports a parallel printer ready unless it timed out, had an I/O
// error or is out of paper; here a printer that can be opened for writing is
// ready, and one that cannot (or none named) is not.
bool PrinterIsReady() {
  std::unique_ptr<platform::File> f;
  return OpenPrinter(f) == platform::kDosOk;
}

}  // namespace qv
