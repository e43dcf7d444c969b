// The nodelist compiler; see nodelist_compiler.h.
//
// Steps: read the cost table and the list, apply the diffs, read the
// entries, judge the problems, plan the database, then write the text and the
// file block under temporary names and put them in place. Nothing in the
// output directory changes before the last step.
#include "nodelist/nodelist_compiler.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "data/isam/isam_format.h"
#include "nodelist/nodelist_cost.h"
#include "nodelist/nodelist_db_plan.h"
#include "nodelist/nodelist_db_writer.h"
#include "nodelist/nodelist_text.h"
#include "nodelist/nodelist_text_diff.h"
#include "platform/file_system.h"
#include "platform/path_reason.h"

namespace qv {
namespace {

// Inputs larger than this are not nodelists; the cap also keeps every line
// offset within the record's signed 32-bit NodeOffset.
constexpr std::uint64_t kMaxInputBytes = 256u << 20;
// Problems kept as text; the counts go on.
constexpr std::size_t kMaxProblemTexts = 1000;

constexpr std::string_view kTempTextName = "NODELIST.$$$";
constexpr std::string_view kTempDbName = "RURONEW";

std::string Join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/' && out.back() != '\\') out += dir.find('\\') != std::string_view::npos ? '\\' : '/';
  out += name;
  return out;
}

// The directory part of a path written with either separator ("" for none).
std::string DirOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return ".";
  if (cut == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, cut));
}

std::string BaseOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// "PATH: reason (DOS error N)".
std::string FileError(std::string_view path, int err) {
  return platform::FileErrorDetail(path, err) + " (DOS error " + std::to_string(err) + ")";
}

int ReadWholeFile(std::string_view path, std::string& out, std::string& error) {
  auto& fs = platform::CurrentFs();
  std::unique_ptr<platform::File> f;
  if (int err = fs.Open(path, platform::kModeSharedRead, f)) {
    error = "cannot open " + FileError(path, err);
    return err;
  }
  std::uint64_t size = 0;
  if (int err = f->Size(size)) {
    error = "cannot read " + FileError(path, err);
    return err;
  }
  if (size > kMaxInputBytes) {
    error = std::string(path) + " is larger than " + std::to_string(kMaxInputBytes >> 20) + " MB";
    return platform::kDosGeneralFailure;
  }
  out.resize(size);
  std::size_t got = 0;
  if (int err = f->Read(out.data(), out.size(), got); err || got != size) {
    error = "cannot read " + (err ? FileError(path, err) : platform::FileErrorDetail(path, platform::kShortReadCode));
    return err ? err : platform::kDosReadFault;
  }
  return platform::kDosOk;
}

int WriteWholeFile(std::string_view path, std::string_view bytes) {
  std::unique_ptr<platform::File> f;
  if (int err = platform::CurrentFs().Create(path, f)) return err;
  if (int err = f->Write(bytes.data(), bytes.size())) return err;
  return f->Sync();
}

// Deletes a file that may not exist.
int DeleteIfThere(std::string_view path) {
  auto& fs = platform::CurrentFs();
  if (!fs.Exists(path)) return platform::kDosOk;
  return fs.Delete(path);
}

// A DOS file name of 8.3 form that the header's 12 characters can hold.
bool IsShortFileName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  auto ok = [](std::string_view part, std::size_t max) {
    if (part.size() > max) return false;
    for (unsigned char c : part)
      if (c <= ' ' || c == '.' || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c >= 0x7F)
        return false;
    return true;
  };
  return !stem.empty() && ok(stem, 8) && ok(ext, 3);
}

std::string DayFileName(std::uint16_t day) {
  char name[16];
  std::snprintf(name, sizeof name, "NODELIST.%03u", static_cast<unsigned>(day));
  return name;
}

bool IsOwnOutputName(std::string_view name) {
  const std::string upper = [&] {
    std::string u(name);
    for (char& c : u)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
  }();
  return upper == kTempTextName || upper.rfind(std::string(kNodeListDbName) + ".", 0) == 0 ||
         upper.rfind(std::string(kTempDbName) + ".", 0) == 0;
}

class Compiler {
 public:
  explicit Compiler(const NodeListCompileOptions& o) : o_(o) {}
  NodeListCompileResult Run();

 private:
  NodeListCompileResult& Fail(NodeListCompileStatus status, std::string error) {
    r_.Status = status;
    r_.Error = std::move(error);
    return r_;
  }
  void Note(std::string_view file, std::uint32_t line, bool is_error, std::string_view message) {
    (is_error ? r_.Errors : r_.Warnings)++;
    if (r_.Problems.size() >= kMaxProblemTexts) return;
    std::string text(file);
    if (line) text += "(" + std::to_string(line) + ")";
    text += is_error ? ": error: " : ": warning: ";
    text += message;
    r_.Problems.push_back(std::move(text));
  }
  bool Install(const std::string& text_target, bool write_text);

  const NodeListCompileOptions& o_;
  NodeListCompileResult r_;
  std::string out_dir_;
};

NodeListCompileResult Compiler::Run() {
  auto& fs = platform::CurrentFs();
  out_dir_ = o_.OutDir.empty() ? DirOf(o_.NodeListPath) : o_.OutDir;
  if (!fs.DirExists(out_dir_)) return Fail(NodeListCompileStatus::kFailed, "no directory " + out_dir_);

  // The cost table first: a bad one is refused before any work.
  CostTable cost = CostTable::Uniform(o_.DefaultCost);
  if (!o_.CostPath.empty()) {
    std::string text, error;
    if (ReadWholeFile(o_.CostPath, text, error)) return Fail(NodeListCompileStatus::kFailed, error);
    std::vector<CostTableError> errors;
    auto parsed = CostTable::Parse(text, errors);
    if (!parsed) {
      for (const auto& e : errors) Note(BaseOf(o_.CostPath), e.LineNumber, true, e.Message);
      return Fail(NodeListCompileStatus::kFailed, "the cost table " + o_.CostPath + " has errors");
    }
    cost = std::move(*parsed);
  }

  std::string text, error;
  if (ReadWholeFile(o_.NodeListPath, text, error)) return Fail(NodeListCompileStatus::kFailed, error);

  auto progress = [&](NodeListStage stage, std::uint64_t done, std::uint64_t total) {
    if (o_.Progress) o_.Progress(stage, done, total);
  };
  for (const std::string& diff_path : o_.DiffPaths) {
    progress(NodeListStage::kApplyingDiffs, r_.DiffsApplied, o_.DiffPaths.size());
    std::string diff;
    if (ReadWholeFile(diff_path, diff, error)) return Fail(NodeListCompileStatus::kFailed, error);
    NodeDiffResult applied = ApplyNodeDiff(text, diff);
    if (!applied.Ok) {
      Note(BaseOf(diff_path), applied.ErrorLine, true, applied.Error);
      return Fail(NodeListCompileStatus::kFailed, BaseOf(diff_path) + " does not apply: " + applied.Error);
    }
    // A diff result with a wrong check value is a wrong nodelist: never
    // compile it, whatever the mode.
    if (!applied.Crc.Valid())
      return Fail(
          NodeListCompileStatus::kRefused,
          "the list made by " + BaseOf(diff_path) + " fails its CRC check (computed " +
              std::to_string(applied.Crc.Computed) +
              (applied.Crc.Stated ? ", stated " + std::to_string(*applied.Crc.Stated) : ", none stated") +
              ")");
    text = std::move(applied.Text);
    ++r_.DiffsApplied;
  }

  progress(NodeListStage::kReadingList, 0, 1);
  const NodeListText nl = ReadNodeListText(text);
  progress(NodeListStage::kReadingList, 1, 1);
  r_.Lines = nl.Lines;
  r_.CommentLines = nl.CommentLines;
  r_.PointLines = nl.PointLines;

  // Where the text the database points into lives, and under what name.
  std::string name;
  bool write_text = true;
  if (o_.DiffPaths.empty() && IsShortFileName(BaseOf(o_.NodeListPath))) {
    name = BaseOf(o_.NodeListPath);
  } else if (nl.DayNumber) {
    name = DayFileName(*nl.DayNumber);
  } else {
    return Fail(NodeListCompileStatus::kRefused,
                o_.DiffPaths.empty() ? "the file name " + BaseOf(o_.NodeListPath) +
                                           " does not fit 8.3 and the first line names no day number"
                                     : "the first line of the new list names no day number");
  }
  if (IsOwnOutputName(name))
    return Fail(NodeListCompileStatus::kFailed, "the nodelist may not be named " + name);
  const std::string text_target = Join(out_dir_, name);
  if (o_.DiffPaths.empty() && fs.ToNative(text_target) == fs.ToNative(o_.NodeListPath)) {
    write_text = false;  // compiled in place
  } else if (fs.Exists(text_target)) {
    // The same text already there (a recompile) is left alone, so that a
    // failure later can never cost the text the old database points into.
    std::string existing, ignored;
    if (ReadWholeFile(text_target, existing, ignored) == platform::kDosOk && existing == text)
      write_text = false;
  }

  for (const auto& p : nl.Problems) Note(name, p.LineNumber, p.Level == NodeListProblem::kError, p.Message);
  if (o_.Strict && (nl.Errors > 0 || !nl.Crc.Valid()))
    return Fail(NodeListCompileStatus::kRefused, "strict: " + std::to_string(nl.Errors) + " bad lines" +
                                                     (nl.Crc.Valid() ? "" : ", CRC check failed"));
  if (nl.Entries.empty()) return Fail(NodeListCompileStatus::kRefused, name + " holds no nodelist entries");

  r_.TextFile = name;
  r_.Crc = nl.Crc.Computed;
  r_.StatedCrc = nl.Crc.Stated;
  const NodeListDbPlan plan = PlanNodeListDb(nl, cost, name, nl.Crc.Computed);
  r_.Records = static_cast<std::uint32_t>(plan.Records.size());
  for (const auto& e : nl.Entries) {
    r_.Zones += e.Mode == ntZone;
    r_.Regions += e.Mode == ntRegion;
    r_.Nets += e.Mode == ntNet;
    r_.Nodes += e.Mode == ntNode;
    r_.ZoneNets += e.Mode == ntNet && e.ZoneNet;
  }
  // Every record but the entries' is a header record (the first one names
  // the text and its CRC).
  r_.HeaderRecords = r_.Records - static_cast<std::uint32_t>(nl.Entries.size());
  r_.SysopEntries = static_cast<std::uint32_t>(plan.Keys[nodelist::SysopKey - 1].size());

  const std::string temp_text = Join(out_dir_, kTempTextName);
  const std::string temp_db = Join(out_dir_, kTempDbName);
  if (Join(out_dir_, kNodeListDbName).size() + 4 > IsamMaxFileNameLen)
    return Fail(NodeListCompileStatus::kFailed, "the output directory " + out_dir_ +
                                                    " is too long: a file block's file names hold at most " +
                                                    std::to_string(IsamMaxFileNameLen) + " characters");
  if (write_text) {
    if (int err = WriteWholeFile(temp_text, text)) {
      // The reason first: the clean-up is a file operation of its own.
      std::string problem = "cannot write " + FileError(temp_text, err);
      DeleteIfThere(temp_text);
      return Fail(NodeListCompileStatus::kFailed, std::move(problem));
    }
  }
  const NodeListWriteProgress written = [&](std::uint64_t done, std::uint64_t total) {
    progress(NodeListStage::kWritingDatabase, done, total);
  };
  if (!WriteNodeListDb(plan, temp_db, error, written)) {
    if (write_text) DeleteIfThere(temp_text);
    return Fail(NodeListCompileStatus::kFailed, error);
  }
  if (!Install(text_target, write_text)) return r_;
  r_.TextPath = text_target;
  r_.TextWritten = write_text;
  r_.DatabasePath = Join(out_dir_, kNodeListDbName);
  r_.Status = NodeListCompileStatus::kOk;
  return r_;
}

// Puts the files in place: the old file block goes first, then the text,
// then the new file block. A failure on the way leaves either the old
// database whole (with the text it was compiled from) or no database, never
// a database pointing into the wrong text or a data file without its index.
// The door keeps reading the files it has open until it closes them.
bool Compiler::Install(const std::string& text_target, bool write_text) {
  auto& fs = platform::CurrentFs();
  const std::string temp_text = Join(out_dir_, kTempTextName);
  const std::string temp_dat = Join(out_dir_, std::string(kTempDbName) + ".DAT");
  const std::string temp_ix = Join(out_dir_, std::string(kTempDbName) + ".IX");
  const std::string db = Join(out_dir_, kNodeListDbName);
  const std::string dat = db + ".DAT", ix = db + ".IX", dia = db + ".DIA";
  auto fail = [&](const std::string& what, int err) {
    // What the system said about the failed call, before the clean-up's own
    // calls replace the note.
    const platform::OsErrorNote note = platform::LastOsError();
    std::string problem = what + " (";
    if (note.err != 0) problem += platform::PathErrno(note.native_path(), note.err) + ", ";
    problem += "DOS error " + std::to_string(err) + ")";
    if (write_text) DeleteIfThere(temp_text);
    DeleteIfThere(temp_dat);
    DeleteIfThere(temp_ix);
    Fail(NodeListCompileStatus::kFailed, problem);
    return false;
  };

  // The dialog file's journal belongs to the old files and must never be
  // applied to the new ones. The data file goes before the index, so that
  // no data file is ever left without its index.
  for (const std::string* old : {&dia, &dat, &ix})
    if (int err = DeleteIfThere(*old)) return fail("cannot replace " + *old, err);
  if (write_text) {
    if (int err = DeleteIfThere(text_target)) return fail("cannot replace " + text_target, err);
    if (int err = fs.Rename(temp_text, text_target)) return fail("cannot rename " + temp_text, err);
  }
  if (int err = fs.Rename(temp_ix, ix)) return fail("cannot rename " + temp_ix, err);
  if (int err = fs.Rename(temp_dat, dat)) {
    DeleteIfThere(ix);
    return fail("cannot rename " + temp_dat, err);
  }
  return true;
}

}  // namespace

NodeListCompileResult CompileNodeList(const NodeListCompileOptions& options) {
  return Compiler(options).Run();
}

}  // namespace qv
