// Display files: arbitrary file bytes (lines, @IFSEC= blocks, @-codes,
// colour codes, control bytes) shown through the display path to a caller
// on a fake line, by each entry point. Byte 0 chooses the caller's
// terminal, profile, page length and the entry point; byte 1 how many of
// the last bytes are the caller's keys (at the more prompts); the rest is
// the file. The checks:
//   - the display returns (a caller who runs out of keys hangs up), never
//     ends the program, and leaves the file as it was;
//   - when it returns, nothing it changed stays changed: the nesting depth
//     is 0, no file display is marked running, paging back is allowed
//     again after a display that offered it, @LOGOFF@ is off, output is
//     not stopped (but by DisplayFile alone, whose stop lasts to the next
//     page), the more prompt and
//     the @-code mode are the ones from before;
//   - the caller's mirror keeps its cursor on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_caller.h"
#include "fuzz_check.h"
#include "input/default_more.h"
#include "input/display_files.h"
#include "input/prompted_reads.h"
#include "output/framework_services.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "platform/process.h"
#include "support/program_exit.h"

namespace {

using qv::fuzz::FakeCaller;

// The display-file seams as the program binds them.
void BindDisplaySources() {
  qv::DisplaySources& sources = qv::DisplaySourceHooks();
  sources.PartName = qv::PartName;
  sources.QvContinue = qv::QvContinue;
  sources.YNDefString = [] { return qv::Input().PromptRead.YNDefString; };
  sources.AllowAtLogoff = [] { return qv::Input().DisplayFiles.AllowAtLogoff; };
  sources.DisallowPrevious = [] { qv::Input().DisplayFiles.AllowPrevious = false; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t how = data[0];
  const std::size_t rest = size - 2;
  const std::size_t key_count = std::min<std::size_t>(data[1] % 16, rest);
  const std::string file(reinterpret_cast<const char*>(data + 2), rest - key_count);
  const std::string keys(reinterpret_cast<const char*>(data + 2 + rest - key_count), key_count);

  qv::platform::MemoryFileSystem mem;
  qv::platform::ScopedFs scoped_fs{mem};
  qv::platform::FakeEnvironment env;
  qv::platform::ScopedEnvironment scoped_env{env};
  QV_FUZZ_CHECK(mem.MakeDirs("C:\\DISP\\ENGLISH") == 0);
  QV_FUZZ_CHECK(mem.WriteAll("C:\\DISP\\SHOW.BBS", file) == 0);

  FakeCaller caller;
  BindDisplaySources();
  FakeCaller::SetAnsi((how & 1) == 0);
  qv::Comm().AnsiDetected = (how & 1) == 0;
  qv::VisitState& v = qv::Visit();
  v.User.SecLevel = (how & 2) ? "TWIT" : "NORMAL";
  v.User.UFlags = (how & 4) ? qv::ufHotKey : 0;
  v.User.LinesPerPage = (how & 8) ? 4 : 0;
  v.Language = "ENGLISH";
  qv::ResetPage();
  qv::Out().Display.MorePromptProc = qv::DefaultMorePromptProc;
  qv::Input().DisplayFiles.ConfDisplayPath = "C:\\DISP\\";
  qv::Input().DisplayFiles.ConfHelpPath = "C:\\DISP\\";
  FakeCaller::Type(keys);

  const auto at_mode = qv::Out().Stream.AtColorAction;
  const int entry = (how >> 4) % 6;
  try {
    switch (entry) {
      case 0: qv::DisplayFile("C:\\DISP\\SHOW.BBS", (how & 0x80) != 0); break;
      case 1: qv::DisplayTextFile("C:\\DISP\\SHOW", true, false); break;
      case 2: qv::DumpColor("C:\\DISP\\SHOW"); break;
      case 3: qv::DumpPrompt("C:\\DISP\\SHOW"); break;
      case 4: qv::DirectDisplayFile("SHOW"); break;
      default: qv::DumpHelp("SHOW"); break;
    }
  } catch (const qv::ExitRequest&) {
    QV_FUZZ_CHECK(false);  // a display file alone never ends the program
  }

  std::vector<std::uint8_t> now;
  QV_FUZZ_CHECK(mem.ReadAll("C:\\DISP\\SHOW.BBS", now) && std::string(now.begin(), now.end()) == file);
  const qv::DisplayFileState& d = qv::Input().DisplayFiles;
  QV_FUZZ_CHECK(d.TextFilePageArrayIndex == 0);
  QV_FUZZ_CHECK(!qv::gfFlagSet(qv::gfInFileDisp));
  QV_FUZZ_CHECK(!d.AllowAtLogoff);
  // The entry points that offer paging back put the switch back; the
  // others leave what @NOPREV@ did to it.
  if (entry == 1 || entry == 2 || entry == 5) QV_FUZZ_CHECK(d.AllowPrevious);
  // A stop in DisplayFile itself lasts until the next page starts; the
  // entry points around it end it.
  if (entry != 0) QV_FUZZ_CHECK(!qv::Out().Display.DisplayStopped);
  const auto* more = qv::Out().Display.MorePromptProc.target<void (*)()>();
  QV_FUZZ_CHECK(more != nullptr && *more == &qv::DefaultMorePromptProc);
  QV_FUZZ_CHECK(qv::Out().Stream.AtColorAction == at_mode);
  QV_FUZZ_CHECK(qv::Out().Mirror.x >= 0 && qv::Out().Mirror.x < 80);
  QV_FUZZ_CHECK(qv::Out().Mirror.y >= 0 && qv::Out().Mirror.y < 50);
  return 0;
}
