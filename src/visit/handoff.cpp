#include "visit/handoff.h"

#include <memory>
#include <string>
#include <vector>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "input/command_stack.h"
#include "platform/date_pictures.h"
#include "platform/dates.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "support/errprocs.h"
#include "support/program_exit.h"
#include "support/std_out.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"

namespace qv {

namespace {

constexpr std::string_view kTimePicture = "hh:mm";
constexpr std::string_view kDatePicture = "mm/dd/yy";
constexpr std::size_t kLanguageMax = 8;

std::string SysInfoName() { return Visit().NodeDir + "SYSINFO.DAT"; }
std::string SysInfoTempName() { return Visit().NodeDir + "SYSINFO.$$$"; }
std::string UserRecName() { return Visit().NodeDir + "USERREC.BIN"; }
std::string UserRecTempName() { return Visit().NodeDir + "USERREC.$$$"; }

// Line n (from 1) of what was read; a missing line reads as empty.
std::string Line(const std::vector<std::string>& lines, int n) {
  return n <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(n - 1)] : std::string();
}

void ApplySysInfoLines(const std::vector<std::string>& lines) {
  VisitState& v = Visit();
  const std::string speed = Line(lines, 2);
  if (speed == "LOCAL") {
    gfFlagOn(gfOnLocally);
  } else if (!platform::Str2Long(speed, v.ConnectRate)) {
    v.ConnectRate = 0;  // no speed given: nothing to pace the output by
  }
  v.SevenBits = Line(lines, 3) == "7";
  const std::string term = Line(lines, 4);
  if (term == "R") Comm().RipDetected = true;
  Comm().AnsiDetected = !term.empty() && (term[0] == 'R' || term[0] == 'Y');
  // A line that is not a number banks nothing (the conversion would leave
  // the position of the offending character behind).
  if (!platform::Str2Word(Line(lines, 7), v.BankedTime)) v.BankedTime = 0;
  if (const std::string stack = Line(lines, 16); !stack.empty()) ParseCommandStack(stack);
  v.Language = Line(lines, 18).substr(0, kLanguageMax);
  const std::string mark = Line(lines, 19);
  v.TempLastNewFiles.T = platform::TimeStringToTime(kTimePicture, mark.substr(0, 5));
  v.TempLastNewFiles.D = platform::DateStringToDate(kDatePicture, mark.size() > 6 ? mark.substr(6, 8) : "");
}

// The replacement of line n at shutdown, or the line as it came.
std::string WriteBackLine(int n, const std::string& line, std::int32_t added_minutes) {
  const VisitState& v = Visit();
  switch (n) {
    case 6: {
      std::uint16_t minutes = 0;
      if (!platform::Str2Word(line, minutes)) return line;
      // Less than nothing is nothing: the BBS reads the line as an unsigned
      // count, and -15 would come back as some 65000 minutes.
      const std::int32_t sum = static_cast<std::int32_t>(minutes) + added_minutes;
      return std::to_string(sum < 0 ? 0 : sum);
    }
    case 10:
      return "N";
    case 16:
      return ExtractCommandStack();
    case 19:
      return platform::TimeToTimeString(kTimePicture, v.TempLastNewFiles.T) + " " +
             platform::DateToDateString(kDatePicture, v.TempLastNewFiles.D);
    default:
      return line;
  }
}

// Writes `bytes` as the whole of a new file `name`, flushed to the disk.
int WriteNewFile(const std::string& name, std::string_view bytes, bool& created) {
  std::unique_ptr<platform::File> f;
  created = false;
  if (const int code = platform::CurrentFs().Create(name, f); code != platform::kDosOk) return code;
  created = true;
  int code = f->Write(bytes.data(), bytes.size());
  if (code == platform::kDosOk) code = f->Sync();
  return code;
}

// Puts the complete file `temp` (holding `bytes`) in the place of `name`.
// DOS cannot rename over a file, so the old one goes first; should the
// rename then fail, the new contents are written under the name directly,
// so that the BBS finds a whole file either way. Returns 0, or the step
// that failed: 1 deleting, 2 renaming.
int ReplaceFile(const std::string& temp, const std::string& name, std::string_view bytes) {
  platform::FileSystem& fs = platform::CurrentFs();
  if (fs.Exists(name) && fs.Delete(name) != platform::kDosOk) return 1;
  if (fs.Rename(temp, name) == platform::kDosOk) return 0;
  bool created = false;
  if (WriteNewFile(name, bytes, created) == platform::kDosOk) fs.Delete(temp);
  return 2;
}

}  // namespace

std::string ProgramName() {
  std::string path = platform::ProgramPath();
  if (const std::size_t slash = path.find_last_of("/\\"); slash != std::string::npos)
    path.erase(0, slash + 1);
  if (const std::size_t dot = path.rfind('.'); dot != std::string::npos && dot > 0) path.erase(dot);
  return path;
}

std::int32_t Diff(const DateTimeRec& t, const DateTimeRec& u) {
  std::int32_t days = 0;
  std::int32_t secs = 0;
  platform::DateTimeDiff(t, u, days, secs);
  const std::int32_t d = days * platform::SecondsInDay + secs;
  const bool earlier = t.D < u.D || (t.D == u.D && t.T < u.T);
  return earlier ? -d : d;
}

void ReadSysInfo() {
  std::unique_ptr<platform::TextFile> f;
  if (platform::OpenTextFile(SysInfoName(), f) != platform::kDosOk) {
    const std::string name = ProgramName();
    WriteLnStdOut("For help with " + name + ", type " + name + " /? on the command line.");
    TerminateProgram(1);
  }
  std::vector<std::string> lines;
  std::string line;
  while (static_cast<int>(lines.size()) < kSysInfoLinesRead && f->ReadLine(line, kSysInfoLineMax)) {
    lines.push_back(line);
  }
  // A file that cannot be read to its end would be taken for a short one.
  if (f->error() != platform::kDosOk) FatalError("Reading " + SysInfoName());
  f.reset();
  ApplySysInfoLines(lines);
  Visit().OrigTimeOff = Visit().NInfo.TimeOff;
}

void ReadUserInfo() {
  const std::string name = UserRecName();
  std::unique_ptr<platform::File> f;
  if (platform::CurrentFs().Open(name, platform::kModeSharedRead, f) != platform::kDosOk) {
    FatalError("Opening " + name);
  }
  TUserRec rec;
  std::size_t got = 0;
  if (f->Read(&rec, sizeof(rec), got) != platform::kDosOk || got != sizeof(rec))
    FatalError("Reading " + name);
  Visit().User = rec;
}

void WriteSysInfo() {
  VisitState& v = Visit();
  ReadNInfo(false);
  std::unique_ptr<platform::TextFile> in;
  if (platform::OpenTextFile(SysInfoName(), in) != platform::kDosOk) return;

  // Time the sysop added (or took) while the caller was in the door, in
  // whole minutes, cut toward zero.
  const std::int32_t added_minutes = Diff(v.NInfo.TimeOff, v.OrigTimeOff) / 60;
  std::string out;
  std::string line;
  for (int n = 1; in->ReadLine(line); ++n) {
    out += WriteBackLine(n, line, added_minutes);
    out += "\r\n";
  }
  const int read_error = in->error();
  in.reset();

  // A SYSINFO.DAT that could not be read to its end is not replaced by the
  // part that was read.
  bool created = false;
  const int code = WriteNewFile(SysInfoTempName(), read_error == platform::kDosOk ? out : "", created);
  if (!created) FatalError("Creating SYSINFO.$$$");
  if (read_error != platform::kDosOk || code != platform::kDosOk) FatalError("writing SYSINFO.$$$");
  switch (ReplaceFile(SysInfoTempName(), SysInfoName(), out)) {
    case 1:
      FatalError("erasing SYSINFO.DAT");
    case 2:
      FatalError("renaming SYSINFO.$$$");
    default:
      break;
  }
}

void WriteUserInfo() {
  const std::string name = UserRecName();
  const std::string temp = UserRecTempName();
  // A plain rewrite that failed half-way (a full disk) would leave the BBS a
  // broken record; the new one is written beside it and then takes its place.
  const std::string_view bytes(reinterpret_cast<const char*>(&Visit().User), sizeof(TUserRec));
  bool created = false;
  const int code = WriteNewFile(temp, bytes, created);
  if (!created) FatalError("Creating " + name);
  if (code != platform::kDosOk) {
    platform::CurrentFs().Delete(temp);
    FatalError("Writing " + name);
  }
  if (ReplaceFile(temp, name, bytes) != 0) FatalError("Writing " + name);
}

}  // namespace qv
