// A small BBS installation on an in-memory file system, for tests of the
// caller's visit: home directory C:\BBS with ZAVEVADI.DAT, SECLEVEL.DAT,
// LANGDESC.DAT and the prompt file, and node 3's work directory with
// SYSINFO.DAT and USERREC.BIN. The fixture also installs a fake environment,
// a fake clock, the in-memory console and a recording error reporter, and
// resets every piece of program state before and after each test.
//
// Header-only, so that it needs no link order against the door's libraries.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comm/caller_ops.h"
#include "door/program_state.h"
#include "data/isam/isam.h"
#include "data/shared_file.h"
#include "data/security_profiles.h"
#include "data/user_database.h"
#include "input/command_stack.h"
#include "input/key_reader.h"
#include "input/display_files.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/prompt_file.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_memory.h"
#include "platform/memory_file_system.h"
#include "platform/process.h"
#include "sysop/status_window.h"
#include "testsupport/recording_reporter.h"
#include "visit/startup_state.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"

namespace qv::test {

// Every subsystem back to program start.
inline void ResetDoorState() {
  ResetProgramState();
  UnbindProgramSeams();
}

template <class R>
std::vector<std::uint8_t> BytesOf(const R& r) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
  return {p, p + sizeof(R)};
}

// The lines joined with CR LF, each one ended.
inline std::string DosLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// One SECLEVEL.DAT record: the TSecRec, then `bits` bytes of access bits
// all holding `bit_fill`.
inline std::vector<std::uint8_t> SecRecord(const TSecRec& rec, std::size_t bits, std::uint8_t bit_fill) {
  std::vector<std::uint8_t> out = BytesOf(rec);
  out.resize(sizeof(TSecRec) + bits, bit_fill);
  return out;
}

inline TSecRec Profile(std::string_view name, TProfileType type = ptFullProfile) {
  TSecRec r;
  r.ProfileName = name;
  r.ProfileType = type;
  return r;
}

class VisitTest : public ::testing::Test {
 protected:
  static constexpr const char* kHome = "C:\\BBS\\";
  static constexpr const char* kNodeDir = "C:\\BBS\\QVWORK\\NODE3\\";
  static constexpr std::uint16_t kConfs = 10;  // 4 bytes of bits
  static constexpr std::uint16_t kFiles = 20;  // 8 bytes of bits
  static constexpr std::size_t kBits = 12;

  VisitTest() : fs_scope_(fs), env_scope_(env), clock_scope_(clock), console_scope_(console) {}

  void SetUp() override {
    ResetDoorState();
    ASSERT_EQ(fs.MakeDirs("C:\\BBS\\QVWORK\\NODE3"), 0);
    ASSERT_EQ(fs.MakeDirs("C:\\BBS\\LANG"), 0);
    ASSERT_EQ(fs.MakeDirs("C:\\BBS\\MDM"), 0);
    ASSERT_EQ(fs.ChangeDir(kHome), 0);

    config.SysopName = "Sysop Guy";
    config.NodeInfoPath = kHome;
    config.UserDataBasePath = kHome;
    config.LanguagePath = "C:\\BBS\\LANG\\";
    config.ModemFilePath = "C:\\BBS\\MDM\\";
    config.MaxConfAreas = kConfs;
    config.MaxFileAreas = kFiles;
    config.MonitorType = sColor;
    config.Network = NoNet;
    config.NodeId = 1;
    config.ScrollBackBuffer = 8;
    config.DateFormat = "mm/dd/yy";
    config.TimeFormat = "hh:mm";
    config.ModemProfile.CommPort = 0;
    WriteConfig();

    user.UserName = "JOHN SMITH";
    user.UserID = 7;
    user.SecLevel = "NEWUSER";
    user.City = "Springfield";
    user.NetMailBalance = 500;
    WriteUser();

    profiles = {SecRecord(Profile("NEWUSER"), kBits, 0x01)};
    WriteProfiles();

    TLangDesc english;
    english.Description = "English";
    english.YesChar = 'Y';
    english.NoChar = 'N';
    TLangDesc french;
    french.Language = "FRENCH";
    french.Description = "Francais";
    std::vector<std::uint8_t> langs = BytesOf(english);
    const std::vector<std::uint8_t> f = BytesOf(french);
    langs.insert(langs.end(), f.begin(), f.end());
    ASSERT_EQ(fs.WriteAll("C:\\BBS\\LANGDESC.DAT", langs), 0);

    // 1500 empty prompts cover every number the start-up can ask for.
    ASSERT_EQ(fs.WriteAll("C:\\BBS\\LANG\\QUORVEL.PRM", std::vector<std::uint8_t>(1500 * 161, 0)), 0);

    sysinfo = {"COM1", "38400",         "8", "Y", "", "60", "5", "", "", "Y", "", "", "", "", "", "", "",
               "",     "14:30 06/15/95"};
    WriteSysInfo();
    env.Set("QVNODEID", "3");
  }

  void TearDown() override { ResetDoorState(); }

  void WriteConfig() { ASSERT_EQ(fs.WriteAll("C:\\BBS\\ZAVEVADI.DAT", BytesOf(config)), 0); }
  void WriteUser() { ASSERT_EQ(fs.WriteAll(std::string(kNodeDir) + "USERREC.BIN", BytesOf(user)), 0); }
  void WriteSysInfo() { ASSERT_EQ(fs.WriteAll(std::string(kNodeDir) + "SYSINFO.DAT", DosLines(sysinfo)), 0); }
  void WriteProfiles() {
    std::vector<std::uint8_t> all;
    for (const auto& p : profiles) all.insert(all.end(), p.begin(), p.end());
    ASSERT_EQ(fs.WriteAll("C:\\BBS\\SECLEVEL.DAT", all), 0);
  }
  std::vector<std::uint8_t> Bytes(const std::string& name) {
    std::vector<std::uint8_t> b;
    fs.ReadAll(name, b);
    return b;
  }

  // Runs `f` and returns the exit code it ended the program with; -1 when
  // it returned.
  int ExitCodeOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ExitRequest& e) {
      return e.code;
    }
    return -1;
  }
  std::string LastReport() const {
    return reporter.reports.empty() ? std::string() : reporter.reports.back().text;
  }

  platform::MemoryFileSystem fs;
  platform::FakeEnvironment env;
  platform::FakeClock clock{45000, 12 * 3600};
  platform::MemoryConsole console;
  RecordingReporter reporter;
  TZaveVadiRec config;
  TUserRec user;
  std::vector<std::vector<std::uint8_t>> profiles;
  std::vector<std::string> sysinfo;

 private:
  platform::ScopedFs fs_scope_;
  platform::ScopedEnvironment env_scope_;
  platform::ScopedClock clock_scope_;
  platform::ScopedConsole console_scope_;
};

}  // namespace qv::test
