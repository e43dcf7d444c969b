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
#include "platform/path_reason.h"
#include "platform/numbers.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "support/errprocs.h"
#include "support/program_exit.h"
#include "support/std_out.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "visit/startup_state.h"

namespace qv {

namespace {

constexpr std::string_view kTimePicture = "hh:mm";
constexpr std::string_view kDatePicture = "mm/dd/yy";
constexpr std::size_t kLanguageMax = 8;

std::string SysInfoName() { return Visit().NodeDir + "SYSINFO.DAT"; }
std::string UserRecName() { return Visit().NodeDir + "USERREC.BIN"; }

// The temporary names of a new hand-off file: STEM.$$$ first, then
// STEM.$01 to STEM.$15 for when a leftover of an earlier run stands in the
// way and cannot be removed.
constexpr int kTempNames = 16;
std::string TempName(std::string_view stem, int i) {
  std::string name = Visit().NodeDir + std::string(stem);
  if (i == 0) return name + ".$$$";
  const char digits[] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), '\0'};
  return name + ".$" + digits;
}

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

// A new hand-off file in the making: created under a temporary name of its
// own, written whole and flushed, then put in the place of the old file in
// one step.
struct NewHandOffFile {
  std::string temp;  // the name it was created under; empty: none could be
  std::string tried;  // the last name tried, for the report when none could be
  int code = platform::kDosOk;

  // Creates the temporary file exclusively. The door is the only writer of
  // its node directory while it runs, so a file under the name is a
  // leftover of an earlier run: it is removed first, and one that cannot be
  // removed (read-only) is left alone for the next name. Then `bytes` are
  // written and flushed.
  NewHandOffFile(std::string_view stem, std::string_view bytes) {
    platform::FileSystem& fs = platform::CurrentFs();
    std::unique_ptr<platform::File> f;
    for (int i = 0; i < kTempNames && !f; ++i) {
      const std::string name = TempName(stem, i);
      if (fs.Exists(name)) fs.Delete(name);
      tried = name;
      code = fs.CreateNew(name, f);
      if (code == platform::kDosOk) temp = name;
    }
    if (!f) return;
    code = f->Write(bytes.data(), bytes.size());
    if (code == platform::kDosOk) code = f->Sync();
    f.reset();
    if (code != platform::kDosOk) Discard();
  }
  bool created() const { return !temp.empty(); }
  bool written() const { return created() && code == platform::kDosOk; }
  // The temporary file's name without its directory, for the messages of
  // SYSINFO.DAT, which name no directory.
  std::string FileName() const { return temp.substr(Visit().NodeDir.size()); }

  // Puts the file in the place of `name` (Replace: the BBS finds the old
  // file or the new one, never neither). On failure the temporary file goes.
  int PutInPlaceOf(const std::string& name) {
    const int rc = platform::CurrentFs().Replace(temp, name);
    if (rc != platform::kDosOk) Discard();
    return rc;
  }
  void Discard() { platform::CurrentFs().Delete(temp); }
};

// A hand-off file that cannot be written back ends the run. The charge made
// during the door then never reaches the BBS, so neither may the message:
// the main flow cancels it first. The report names the file's Linux path and
// the system's reason for DOS error `code` besides the BBS's text.
[[noreturn]] void HandBackFailed(const std::string& text, const std::string& dos_path, int code) {
  if (const auto& cancel = StartupHooks().CancelMessage) cancel();
  FatalFileError(text, code, dos_path);
}

}  // namespace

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
    const std::string name = platform::ProgramName();
    RefuseRun("For help with " + name + ", type " + name + " /? on the command line.", 1,
              "No hand-off file " + SysInfoName() + ": the door was not started by the BBS");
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
  if (const int rc = platform::CurrentFs().Open(name, platform::kModeSharedRead, f); rc != platform::kDosOk) {
    FatalFileError("Opening " + name, rc, name);
  }
  TUserRec rec;
  std::size_t got = 0;
  const int rc = f->Read(&rec, sizeof(rec), got);
  if (rc != platform::kDosOk || got != sizeof(rec))
    FatalFileError("Reading " + name, rc != platform::kDosOk ? rc : platform::kShortReadCode, name);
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
  NewHandOffFile temp("SYSINFO", read_error == platform::kDosOk ? out : "");
  if (!temp.created()) HandBackFailed("Creating SYSINFO.$$$", temp.tried, temp.code);
  if (read_error != platform::kDosOk) temp.Discard();
  if (read_error != platform::kDosOk) HandBackFailed("writing " + temp.FileName(), SysInfoName(), read_error);
  if (!temp.written()) HandBackFailed("writing " + temp.FileName(), temp.temp, temp.code);
  // What DOS could not delete cannot be replaced either.
  const int rc = temp.PutInPlaceOf(SysInfoName());
  if (rc == platform::kDosAccessDenied) HandBackFailed("erasing SYSINFO.DAT", SysInfoName(), rc);
  if (rc != platform::kDosOk) HandBackFailed("renaming " + temp.FileName(), temp.temp, rc);
}

void WriteUserInfo() {
  // A plain rewrite that failed half-way (a full disk) would leave the BBS a
  // broken record; the new one is written beside it and then takes its place.
  const std::string_view bytes(reinterpret_cast<const char*>(&Visit().User), sizeof(TUserRec));
  NewHandOffFile temp("USERREC", bytes);
  if (!temp.created()) HandBackFailed("Creating " + TempName("USERREC", 0), temp.tried, temp.code);
  if (!temp.written()) HandBackFailed("Writing " + temp.temp, temp.temp, temp.code);
  if (const int rc = temp.PutInPlaceOf(UserRecName()); rc != platform::kDosOk)
    HandBackFailed("Writing " + UserRecName(), UserRecName(), rc);
}

}  // namespace qv
