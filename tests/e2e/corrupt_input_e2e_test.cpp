// The real fennick on demo installations in which one file it reads is
// damaged: cut in half, grown by garbage, overwritten with random bytes,
// emptied, or replaced by a directory, an unreadable file, a FIFO or a
// symbolic link that points at itself. The caller is remote, on pipes; at
// the address prompt it asks for help (so the help file is read too), then
// quits, and answers Enter wherever the door waits for it.
//
// For every damage the door ends within a bound with the exit code and the
// words the table gives (on standard error and in ERROR.LOG), or runs the
// visit when the damage does not concern it; and no file of the
// installation changes but the ones the run itself writes: the logs, the
// file blocks' dialog files (the lock protocol's, written by every opener),
// the caller's profile in the node directory, and after a visit the files
// it hands back. So a refused run never writes the damaged file either,
// unless it is a dialog file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_programs.h"
#include "e2e/line_session.h"
#include "e2e/tmux_session.h"
#include "testsupport/temp_dir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;


// A door that gives up on a file retries a lock conflict 50 times, half a
// second to a second apart: no run may take longer than that and a margin.
constexpr auto kRunBound = 60s;

enum class Damage { kTruncated, kExtended, kRandom, kEmpty, kDirectory, kUnreadable, kFifo, kSymlinkLoop };

const char* DamageName(Damage d) {
  switch (d) {
    case Damage::kTruncated: return "truncated";
    case Damage::kExtended: return "extended with garbage";
    case Damage::kRandom: return "random bytes";
    case Damage::kEmpty: return "empty";
    case Damage::kDirectory: return "a directory";
    case Damage::kUnreadable: return "unreadable";
    case Damage::kFifo: return "a FIFO";
    case Damage::kSymlinkLoop: return "a symlink loop";
  }
  return "?";
}

// How the run ends.
enum class Ends {
  kRefused,    // before the visit: the code, the words on stderr and in ERROR.LOG
  kVisit,      // the visit runs and the caller quits: 0, the message cancelled
  kNoNetmail,  // "Netmail cannot be sent at the moment", Enter: 0, cancelled
  kHangUp,     // the visit runs with texts no caller can answer; the caller
               // hangs up: 0, cancelled as after a lost carrier
};

struct Row {
  const char* file;  // relative to the home directory
  Damage damage;
  Ends ends;
  int code;          // the exit code (kRefused)
  const char* what;  // on stderr and in ERROR.LOG; for a visit, only in
                     // ERROR.LOG, and empty: ERROR.LOG gets nothing
};

constexpr const char* kSysInfo = "QVWORK/NODE1/SYSINFO.DAT";
constexpr const char* kUserRec = "QVWORK/NODE1/USERREC.BIN";
constexpr const char* kMsgHeader = "QVWORK/NODE1/REZIVEZO.DAT";
constexpr const char* kHelp = "QVWORK/NODE1/NMAIL.BBS";

using D = Damage;
using E = Ends;

// clang-format off
const Row kRows[] = {
    // The configuration.
    {"ZAVEVADI.DAT", D::kTruncated, E::kRefused, 1, "Reading ZAVEVADI.DAT file"},
    {"ZAVEVADI.DAT", D::kExtended, E::kVisit, 0, ""},
    {"ZAVEVADI.DAT", D::kRandom, E::kRefused, 0, "Unable to initialize network"},
    {"ZAVEVADI.DAT", D::kEmpty, E::kRefused, 1, "Reading ZAVEVADI.DAT file"},
    {"ZAVEVADI.DAT", D::kDirectory, E::kRefused, 1, "Opening ZAVEVADI.DAT file"},
    {"ZAVEVADI.DAT", D::kUnreadable, E::kRefused, 1, "Opening ZAVEVADI.DAT file"},
    {"ZAVEVADI.DAT", D::kFifo, E::kRefused, 1, "Opening ZAVEVADI.DAT file"},
    {"ZAVEVADI.DAT", D::kSymlinkLoop, E::kRefused, 1, "Opening ZAVEVADI.DAT file"},
    // The node records.
    {"NODEINFO.DAT", D::kTruncated, E::kVisit, 0, ""},
    {"NODEINFO.DAT", D::kExtended, E::kVisit, 0, ""},
    {"NODEINFO.DAT", D::kRandom, E::kVisit, 0, ""},
    {"NODEINFO.DAT", D::kEmpty, E::kVisit, 0, ""},
    {"NODEINFO.DAT", D::kDirectory, E::kRefused, 1, "Unable to create nodeinfo file"},
    // A file this user may not open shows as "access denied", the condition
    // the retry rule takes for another node's lock: 50 waits, then this.
    {"NODEINFO.DAT", D::kUnreadable, E::kRefused, 1, "Unable to lock file C:\\NODEINFO.DAT"},
    {"NODEINFO.DAT", D::kFifo, E::kRefused, 1, "Unable to create nodeinfo file"},
    {"NODEINFO.DAT", D::kSymlinkLoop, E::kRefused, 1, "Unable to create nodeinfo file"},
    // The security profiles.
    {"SECLEVEL.DAT", D::kTruncated, E::kVisit, 0, ""},
    {"SECLEVEL.DAT", D::kExtended, E::kVisit, 0, ""},
    {"SECLEVEL.DAT", D::kRandom, E::kRefused, 1, "Could not find security level USER"},
    {"SECLEVEL.DAT", D::kEmpty, E::kRefused, 1, "Error opening SECLEVEL.DAT"},
    {"SECLEVEL.DAT", D::kDirectory, E::kRefused, 1, "Error opening SECLEVEL.DAT"},
    {"SECLEVEL.DAT", D::kUnreadable, E::kRefused, 1, "Error opening SECLEVEL.DAT"},
    {"SECLEVEL.DAT", D::kFifo, E::kRefused, 1, "Error opening SECLEVEL.DAT"},
    {"SECLEVEL.DAT", D::kSymlinkLoop, E::kRefused, 1, "Error opening SECLEVEL.DAT"},
    // The user database's file block.
    {"ALLUSERS.DAT", D::kTruncated, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.DAT", D::kExtended, E::kVisit, 0, ""},
    {"ALLUSERS.DAT", D::kRandom, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.DAT", D::kEmpty, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.DAT", D::kDirectory, E::kRefused, 1, "C:\\ALLUSERS.DAT is missing"},
    {"ALLUSERS.DAT", D::kUnreadable, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.DAT", D::kFifo, E::kRefused, 1, "C:\\ALLUSERS.DAT is missing"},
    {"ALLUSERS.DAT", D::kSymlinkLoop, E::kRefused, 1, "C:\\ALLUSERS.DAT is missing"},
    {"ALLUSERS.IX", D::kTruncated, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.IX", D::kExtended, E::kVisit, 0, ""},
    {"ALLUSERS.IX", D::kRandom, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.IX", D::kEmpty, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.IX", D::kDirectory, E::kRefused, 1, "C:\\ALLUSERS.IX is missing"},
    {"ALLUSERS.IX", D::kUnreadable, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.IX", D::kFifo, E::kRefused, 1, "C:\\ALLUSERS.IX is missing"},
    {"ALLUSERS.IX", D::kSymlinkLoop, E::kRefused, 1, "C:\\ALLUSERS.IX is missing"},
    {"ALLUSERS.DIA", D::kTruncated, E::kVisit, 0, ""},
    {"ALLUSERS.DIA", D::kExtended, E::kVisit, 0, ""},
    {"ALLUSERS.DIA", D::kRandom, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.DIA", D::kEmpty, E::kVisit, 0, ""},
    {"ALLUSERS.DIA", D::kDirectory, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.DIA", D::kUnreadable, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.DIA", D::kFifo, E::kRefused, 1, "Unable to open database!"},
    {"ALLUSERS.DIA", D::kSymlinkLoop, E::kRefused, 1, "Unable lock database after 50 retries!"},
    {"USERCONF.DAT", D::kTruncated, E::kRefused, 1, "Error opening USERCONF.DAT"},
    {"USERCONF.DAT", D::kExtended, E::kVisit, 0, ""},
    {"USERCONF.DAT", D::kRandom, E::kRefused, 1, "Error opening USERCONF.DAT"},
    {"USERCONF.DAT", D::kEmpty, E::kRefused, 1, "Error opening USERCONF.DAT"},
    {"USERCONF.DAT", D::kDirectory, E::kRefused, 1, "Error opening USERCONF.DAT"},
    {"USERCONF.DAT", D::kUnreadable, E::kRefused, 1, "Error opening USERCONF.DAT"},
    {"USERCONF.DAT", D::kFifo, E::kRefused, 1, "Error opening USERCONF.DAT"},
    {"USERCONF.DAT", D::kSymlinkLoop, E::kRefused, 1, "Error opening USERCONF.DAT"},
    // The prompt file and the languages.
    {"QUORVEL.PRM", D::kTruncated, E::kVisit, 0, ""},
    {"QUORVEL.PRM", D::kExtended, E::kVisit, 0, ""},
    {"QUORVEL.PRM", D::kRandom, E::kHangUp, 0, ""},
    {"QUORVEL.PRM", D::kEmpty, E::kRefused, 1, "DOS error #100 loading prompt"},
    {"QUORVEL.PRM", D::kDirectory, E::kRefused, 1, "DOS error #5 opening C:\\QUORVEL.PRM"},
    {"QUORVEL.PRM", D::kUnreadable, E::kRefused, 1, "DOS error #5 opening C:\\QUORVEL.PRM"},
    {"QUORVEL.PRM", D::kFifo, E::kRefused, 1, "DOS error #2 opening C:\\QUORVEL.PRM"},
    {"QUORVEL.PRM", D::kSymlinkLoop, E::kRefused, 1, "DOS error #3 opening C:\\QUORVEL.PRM"},
    {"LANGDESC.DAT", D::kTruncated, E::kRefused, 1, "Error reading file C:\\LANGDESC.DAT"},
    {"LANGDESC.DAT", D::kExtended, E::kVisit, 0, ""},
    {"LANGDESC.DAT", D::kRandom, E::kVisit, 0, ""},
    {"LANGDESC.DAT", D::kEmpty, E::kRefused, 1, "Error reading file C:\\LANGDESC.DAT"},
    {"LANGDESC.DAT", D::kDirectory, E::kRefused, 1, "Error opening file C:\\LANGDESC.DAT"},
    {"LANGDESC.DAT", D::kUnreadable, E::kRefused, 1, "Unable to lock file C:\\LANGDESC.DAT"},
    {"LANGDESC.DAT", D::kFifo, E::kRefused, 1, "Error opening file C:\\LANGDESC.DAT"},
    {"LANGDESC.DAT", D::kSymlinkLoop, E::kRefused, 1, "Error opening file C:\\LANGDESC.DAT"},
    // The nodelist's file block and text.
    {"RURODOVU.DAT", D::kTruncated, E::kRefused, 1, "Unable to open database!"},
    {"RURODOVU.DAT", D::kExtended, E::kVisit, 0, ""},
    {"RURODOVU.DAT", D::kRandom, E::kRefused, 1, "Unable to open database!"},
    {"RURODOVU.DAT", D::kEmpty, E::kRefused, 1, "Unable to open database!"},
    {"RURODOVU.DAT", D::kDirectory, E::kNoNetmail, 0, "Unable to open nodelist database."},
    {"RURODOVU.DAT", D::kUnreadable, E::kRefused, 1, "Unable to open database!"},
    {"RURODOVU.DAT", D::kFifo, E::kNoNetmail, 0, "Unable to open nodelist database."},
    {"RURODOVU.DAT", D::kSymlinkLoop, E::kNoNetmail, 0, "Unable to open nodelist database."},
    {"RURODOVU.IX", D::kTruncated, E::kRefused, 1, "Unable to open database!"},
    {"RURODOVU.IX", D::kExtended, E::kVisit, 0, ""},
    {"RURODOVU.IX", D::kRandom, E::kRefused, 1, "Unable to open database!"},
    {"RURODOVU.IX", D::kEmpty, E::kRefused, 1, "Unable to open database!"},
    {"RURODOVU.IX", D::kDirectory, E::kRefused, 1, "C:\\RURODOVU.IX is missing"},
    {"RURODOVU.IX", D::kUnreadable, E::kRefused, 1, "Unable to open database!"},
    {"RURODOVU.IX", D::kFifo, E::kRefused, 1, "C:\\RURODOVU.IX is missing"},
    {"RURODOVU.IX", D::kSymlinkLoop, E::kRefused, 1, "C:\\RURODOVU.IX is missing"},
    {"NODELIST.001", D::kTruncated, E::kVisit, 0, ""},
    {"NODELIST.001", D::kExtended, E::kVisit, 0, ""},
    {"NODELIST.001", D::kRandom, E::kVisit, 0, ""},
    {"NODELIST.001", D::kEmpty, E::kVisit, 0, ""},
    {"NODELIST.001", D::kDirectory, E::kNoNetmail, 0, "Unable to open nodelist file."},
    {"NODELIST.001", D::kUnreadable, E::kNoNetmail, 0, "Unable to open nodelist file."},
    {"NODELIST.001", D::kFifo, E::kNoNetmail, 0, "Unable to open nodelist file."},
    {"NODELIST.001", D::kSymlinkLoop, E::kNoNetmail, 0, "Unable to open nodelist file."},
    // The hand-off files in the node's directory.
    {kSysInfo, D::kTruncated, E::kVisit, 0, ""},
    {kSysInfo, D::kExtended, E::kVisit, 0, ""},
    {kSysInfo, D::kRandom, E::kVisit, 0, ""},
    {kSysInfo, D::kEmpty, E::kVisit, 0, ""},
    {kSysInfo, D::kDirectory, E::kRefused, 1, "No hand-off file"},
    {kSysInfo, D::kUnreadable, E::kRefused, 1, "No hand-off file"},
    {kSysInfo, D::kFifo, E::kRefused, 1, "No hand-off file"},
    {kSysInfo, D::kSymlinkLoop, E::kRefused, 1, "No hand-off file"},
    {kUserRec, D::kTruncated, E::kRefused, 1, "Reading C:\\QVWORK\\NODE1\\USERREC.BIN"},
    {kUserRec, D::kExtended, E::kVisit, 0, ""},
    {kUserRec, D::kRandom, E::kRefused, 1, "Could not find security level"},
    {kUserRec, D::kEmpty, E::kRefused, 1, "Reading C:\\QVWORK\\NODE1\\USERREC.BIN"},
    {kUserRec, D::kDirectory, E::kRefused, 1, "Opening C:\\QVWORK\\NODE1\\USERREC.BIN"},
    {kUserRec, D::kUnreadable, E::kRefused, 1, "Opening C:\\QVWORK\\NODE1\\USERREC.BIN"},
    {kUserRec, D::kFifo, E::kRefused, 1, "Opening C:\\QVWORK\\NODE1\\USERREC.BIN"},
    {kUserRec, D::kSymlinkLoop, E::kRefused, 1, "Opening C:\\QVWORK\\NODE1\\USERREC.BIN"},
    {kMsgHeader, D::kTruncated, E::kRefused, 1, "Error reading REZIVEZO.DAT"},
    {kMsgHeader, D::kExtended, E::kVisit, 0, ""},
    {kMsgHeader, D::kRandom, E::kVisit, 0, ""},
    {kMsgHeader, D::kEmpty, E::kRefused, 1, "Error reading REZIVEZO.DAT"},
    {kMsgHeader, D::kDirectory, E::kRefused, 1, "Error opening REZIVEZO.DAT"},
    {kMsgHeader, D::kUnreadable, E::kRefused, 1, "Error opening REZIVEZO.DAT"},
    {kMsgHeader, D::kFifo, E::kRefused, 1, "Error opening REZIVEZO.DAT"},
    {kMsgHeader, D::kSymlinkLoop, E::kRefused, 1, "Error opening REZIVEZO.DAT"},
    // The help text, read when the caller asks for it.
    {kHelp, D::kTruncated, E::kVisit, 0, ""},
    {kHelp, D::kExtended, E::kVisit, 0, ""},
    {kHelp, D::kRandom, E::kVisit, 0, ""},
    {kHelp, D::kEmpty, E::kVisit, 0, ""},
    {kHelp, D::kDirectory, E::kVisit, 0, ""},
    {kHelp, D::kUnreadable, E::kVisit, 0, ""},
    {kHelp, D::kFifo, E::kVisit, 0, ""},
    {kHelp, D::kSymlinkLoop, E::kVisit, 0, ""},
};
// clang-format on

// What a file is, for the comparison: its bytes, or what stands in its place.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& home) {
  Snapshot s;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(home).generic_string();
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) {
      s[rel] = "<symlink to " + fs::read_symlink(it->path()).string() + ">";
    } else if (fs::is_directory(st)) {
      s[rel] = "<directory>";
    } else if (fs::is_fifo(st)) {
      s[rel] = "<fifo>";
    } else if (fs::is_regular_file(st)) {
      std::ifstream in(it->path(), std::ios::binary);
      s[rel] = in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<unreadable>";
    } else {
      s[rel] = "<other>";
    }
  }
  return s;
}

// The row's own seed (FNV-1a of its file and damage): its garbage stays the
// same when rows are added or moved.
std::uint32_t Seed(const Row& row) {
  std::uint32_t h = 2166136261u;
  for (const char* c = row.file; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
  return (h ^ static_cast<std::uint32_t>(row.damage)) * 16777619u;
}

// Bytes from a fixed generator: the same "random" damage on every run.
std::string Garbage(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

void Spoil(const fs::path& p, Damage d, std::uint32_t seed) {
  const auto size = fs::file_size(p);
  switch (d) {
    case Damage::kTruncated:
      fs::resize_file(p, size / 2);
      break;
    case Damage::kExtended: {
      std::ofstream out(p, std::ios::binary | std::ios::app);
      out << Garbage(3000, seed);
      break;
    }
    case Damage::kRandom: {
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      out << Garbage(size, seed);
      break;
    }
    case Damage::kEmpty:
      fs::resize_file(p, 0);
      break;
    case Damage::kDirectory:
      fs::remove(p);
      fs::create_directory(p);
      break;
    case Damage::kUnreadable:
      fs::permissions(p, fs::perms::none);
      break;
    case Damage::kFifo:
      fs::remove(p);
      ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
      break;
    case Damage::kSymlinkLoop:
      fs::remove(p);
      fs::create_symlink(p.filename(), p);
      break;
  }
}

// The files a run may write, and those a visit hands back besides.
bool RunWrites(const std::string& rel) {
  return rel == "ERROR.LOG" || rel.starts_with("ACTIVITY.") || rel.ends_with(".DIA") ||
         rel == "QVWORK/NODE1/PROFILE.DAT";
}
bool VisitHandsBack(const std::string& rel) {
  return rel == kSysInfo || rel == kUserRec || rel == kMsgHeader || rel == "NODEINFO.DAT";
}
// What a damaged node record may ask for besides: the capture of the
// caller's output (its niCapture flag).
bool NodeRecordAsks(const Row& row, const std::string& rel) {
  return std::string_view(row.file) == "NODEINFO.DAT" && row.ends != Ends::kRefused && rel.starts_with("CAPTURE.");
}

// The caller's text without colour and cursor sequences.
std::string Plain(const std::string& s) {
  static const std::regex kCsi("\x1b\\[[0-9;?]*[ -/]*[@-~]");
  return std::regex_replace(s, kCsi, "");
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CorruptInputE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A door that has ended closes the line under the caller's last keys.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(fs::exists(kFennick)) << kFennick;
    pristine_ = tmp_.path() / "pristine";
    std::string out;
    ASSERT_EQ(RunProgram({kQvtool, "demo", pristine_.string(), "--source", kDemoSources, "--credit", "500",
                          "--no-hot-keys", "--page-length", "0"},
                         &out),
              0)
        << out;
    // A remote caller: SYSINFO.DAT's line 2 a speed, the port from
    // QVPORTID, the line on standard input and output.
    const fs::path sysinfo = pristine_ / kSysInfo;
    std::ifstream in(sysinfo, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    const std::size_t at = text.find("\r\nLOCAL\r\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 9, "\r\n38400\r\n");
    std::ofstream(sysinfo, std::ios::binary | std::ios::trunc) << text;
  }

  LineProgram Door(const fs::path& home) const {
    LineProgram p;
    p.cwd = home / "QVWORK" / "NODE1";
    p.program = kFennick;
    p.unset_env = {"QVNODEID", "QVMDM",    "QVBASEID",  "QVIRQID",   "QVNODELIST", "QVFADDR",  "QVPROMPT",
                   "QVPRINTER", "QVPWTABLE", "QVSOCKET", "QVCOMDEV", "QVSTALL",    "QVCHARSET"};
    p.env = {{"QVDRIVES", "C=" + home.string()}, {"QVSTDIO", "1"}, {"QVPORTID", "1"}, {"QVCONSOLE", "none"}};
    return p;
  }

  // The caller's side: help at the first address prompt, quit at the
  // second, Enter at every "Press [Enter]"; or, to hang up, gone as soon as
  // the door has written anything. The exit code, or none when the door is
  // still running at the bound.
  static std::optional<int> PlayCaller(LineSession& door, bool hang_up) {
    const auto end = std::chrono::steady_clock::now() + kRunBound;
    std::size_t prompts = 0, enters = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (const auto code = door.WaitForExit(50ms)) return code;
      if (hang_up && !door.Output().empty()) door.HangUp();
      const std::string seen = Plain(door.Output());
      if (const std::size_t n = Count(seen, "Enter sends:"); n > prompts) {
        door.Type(n == 1 ? "H\r" : "Q\r");
        prompts = n;
      }
      if (const std::size_t n = Count(seen, "Press [Enter] to continue:"); n > enters) {
        door.Type("\r");
        enters = n;
      }
    }
    return std::nullopt;
  }

  TempDir tmp_;
  fs::path pristine_;
};

TEST_F(CorruptInputE2E, EveryDamagedFileEndsAsTheTableSaysAndChangesNothingElse) {
  const bool root = geteuid() == 0;
  if (root) {
    std::cout << "[ NOTE     ] running as root: chmod 000 does not stop root's reads, "
                 "so the rows for unreadable files are skipped\n";
  }
  int runs = 0;
  for (const Row& row : kRows) {
    if (row.damage == Damage::kUnreadable && root) continue;
    const std::uint32_t seed = Seed(row);
    SCOPED_TRACE(std::string(row.file) + ", " + DamageName(row.damage));
    const fs::path home = tmp_.path() / ("run" + std::to_string(++runs));
    fs::copy(pristine_, home, fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(Spoil(home / row.file, row.damage, seed));
    const Snapshot before = Take(home);

    LineSession door(Door(home));
    ASSERT_TRUE(door.started()) << door.error();
    const std::optional<int> code = PlayCaller(door, row.ends == Ends::kHangUp);
    ASSERT_TRUE(code.has_value()) << "still running after " << kRunBound.count() << " s; it wrote:\n"
                                  << Plain(door.Output()) << "\nand on standard error:\n"
                                  << door.ErrorOutput();
    const Snapshot after = Take(home);

    const std::string log_before = before.contains("ERROR.LOG") ? before.at("ERROR.LOG") : "";
    const std::string log_after = after.contains("ERROR.LOG") ? after.at("ERROR.LOG") : "";
    const std::string logged = log_after.substr(std::min(log_before.size(), log_after.size()));
    const bool visit = row.ends != Ends::kRefused;
    EXPECT_EQ(*code, visit ? 0 : row.code) << "standard error:\n" << door.ErrorOutput();
    if (row.ends == Ends::kRefused) {
      EXPECT_NE(door.ErrorOutput().find(row.what), std::string::npos) << door.ErrorOutput();
      EXPECT_NE(logged.find(row.what), std::string::npos) << "ERROR.LOG got:\n" << logged;
    } else {
      if (row.ends == Ends::kNoNetmail) {
        EXPECT_NE(Plain(door.Output()).find("Netmail cannot be sent at the moment."), std::string::npos)
            << Plain(door.Output());
      } else if (row.ends == Ends::kVisit) {
        EXPECT_NE(Count(Plain(door.Output()), "Enter sends:"), 0u) << Plain(door.Output());
      }
      if (*row.what) {
        EXPECT_NE(logged.find(row.what), std::string::npos) << "ERROR.LOG got:\n" << logged;
      } else {
        EXPECT_EQ(logged, "") << "ERROR.LOG got a line";
      }
      EXPECT_FALSE(after.contains(kMsgHeader)) << "the message was not cancelled";
    }

    // Every other file as it was; the damaged one too, unless a visit
    // hands it back.
    for (const auto& [rel, was] : before) {
      if (RunWrites(rel) || (visit && VisitHandsBack(rel)) || NodeRecordAsks(row, rel)) continue;
      const auto now = after.find(rel);
      EXPECT_TRUE(now != after.end() && now->second == was) << rel << (now == after.end() ? " is gone" : " changed");
    }
    for (const auto& [rel, now] : after) {
      if (RunWrites(rel) || before.contains(rel) || NodeRecordAsks(row, rel)) continue;
      ADD_FAILURE() << rel << " appeared";
    }
    std::error_code ignored;
    fs::permissions(home / row.file, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(home, ignored);
  }
}

}  // namespace
}  // namespace qv::test
