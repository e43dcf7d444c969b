#include "input/display_files.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "input/default_more.h"
#include "input/display_files_conditions.h"
#include "input/key_reader.h"
#include "input/prompted_reads.h"
#include "output/at_str_length.h"
#include "output/com_out.h"
#include "output/caller_formats.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/prompt_numbers.h"
#include "output/display_services.h"
#include "output/local_view.h"
#include "platform/dos_names.h"
#include "platform/numbers.h"
#include "platform/strings.h"
#include "platform/text_file.h"
#include "support/errprocs.h"
#include "records/visit_state.h"
#include "input/input_state.h"

namespace qv {

namespace {

std::string CutPath(std::string_view s) { return std::string(s.substr(0, MaxDispPath)); }

void WriteColorCode(std::uint8_t attr) { Write(Out().Stream.Output, "@" + platform::HexB(attr) + "@"); }

// One display in progress: the open file and its conditional-block state.
struct TDisplay {
  std::unique_ptr<platform::TextFile> File;
  TIfSecBlock Block;
  TPageArray* Pages = nullptr;
};

// Holds one nesting level for the length of a display: the level's page
// history is initialised on entry and released, and the depth given back,
// on every way out.
class NestingLevel {
 public:
  NestingLevel() {
    DisplayFileState& s = Input().DisplayFiles;
    if (s.TextFilePageArrayIndex >= MaxDisplayNesting)
      FatalError("Too many simultaneous text files displayed");
    ++s.TextFilePageArrayIndex;
    pages_ = &s.TextFilePageArrays[s.TextFilePageArrayIndex - 1];
    pages_->Init();
  }
  ~NestingLevel() {
    pages_->Done();
    --Input().DisplayFiles.TextFilePageArrayIndex;
  }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  TPageArray& Pages() { return *pages_; }

 private:
  TPageArray* pages_ = nullptr;
};

// Puts a more-prompt procedure in place for a scope and the previous one
// back afterwards.
class MorePromptScope {
 public:
  MorePromptScope() : saved_(Out().Display.MorePromptProc) {}
  explicit MorePromptScope(std::function<void()> proc) : MorePromptScope() {
    Out().Display.MorePromptProc = std::move(proc);
  }
  ~MorePromptScope() { Out().Display.MorePromptProc = std::move(saved_); }
  MorePromptScope(const MorePromptScope&) = delete;
  MorePromptScope& operator=(const MorePromptScope&) = delete;

 private:
  std::function<void()> saved_;
};

// Run before and after every line: goes back a page when the caller asked
// for it at the more prompt, else records a page that has just begun.
void CheckPrevious(TDisplay& disp) {
  if (!Input().DisplayFiles.AllowPrevious) return;
  TPageArray& pages = *disp.Pages;
  if (pages.UserRequestedPrevious) {
    pages.UserRequestedPrevious = false;
    if (pages.PagePos > 1) --pages.PagePos;
    if (pages.PagePos == 0) return;
    const TPageRecord& page = pages.Page(pages.PagePos);
    platform::TextSeek(*disp.File, static_cast<std::uint64_t>(page.RefNr));
    // The page may have begun inside a conditional block; the key says
    // which, so its lines are shown to the same callers as the first time.
    disp.Block = IfSecBlockFromKey(page.KeyStr.view());
    ClearWholeScreen();
    const auto colour = static_cast<std::uint8_t>(page.Area);
    if (GetColor() != colour) WriteColorCode(colour);
  } else if (pages.AtStartOfPage) {
    pages.AtStartOfPage = false;
    const std::uint64_t pos = platform::TextPos(*disp.File);
    // Display files are far below 2 GB; a position that does not fit is
    // recorded as the start of the file rather than as a wrong place.
    const std::int32_t ref = pos <= 0x7FFFFFFFu ? static_cast<std::int32_t>(pos) : 0;
    pages.AddTopPage(IfSecBlockKey(disp.Block), GetColor(), ref, false);
  }
}

bool LineWanted(const std::string& line, TIfSecBlock& block) {
  const VisitState& v = Visit();
  return v.NInfo.NodeStatus == nsSigningOn || OkToDisplay(line, v.User.SecLevel.view(), block);
}

}  // namespace

bool DisplayFile(std::string_view DispFile, bool LastCr) {
  if (DispFile.empty()) return false;
  TDisplay disp;
  if (platform::OpenTextFile(DispFile, disp.File) != platform::kDosOk) return false;

  OutputState& o = Out();
  DisplayState& d = Out().Display;
  DisplayFileState& s = Input().DisplayFiles;
  const TAtColorAction saved_action = o.Stream.AtColorAction;
  if (Visit().User.ScreenDisplay > sdNoColor && Comm().AnsiDetected) o.Stream.AtColorAction = acDisplay;
  {
    NestingLevel level;
    disp.Pages = &level.Pages();
    s.LastDispFile = platform::JustFilename(DispFile).substr(0, MaxDispFileName);
    if (KeyReaderHooks().RefreshSysopWindow) KeyReaderHooks().RefreshSysopWindow();
    gfFlagOn(gfInFileDisp);

    std::string line;
    platform::TextFile& f = *disp.File;
    while (f.error() == platform::kDosOk && !f.Eof() && !d.DisplayStopped && Online()) {
      CheckPrevious(disp);
      if (!f.ReadLine(line, MaxDispLine)) break;
      if (LineWanted(line, disp.Block)) {
        if (!LastCr && f.Eof()) {
          Write(o.Stream.Output, line);
        } else {
          WriteLn(o.Stream.Output, line);
        }
      }
      CheckPrevious(disp);
    }
  }
  disp.File.reset();
  gfClearFlag(gfInFileDisp);
  d.AllowStop = true;
  UpdateScreen();
  o.Stream.AtColorAction = saved_action;
  return true;
}

void TextFilePrompts() {
  DisplayState& d = Out().Display;
  DisplayFileState& s = Input().DisplayFiles;
  const std::uint8_t colour = GetColor();
  TPageArray* pages =
      s.TextFilePageArrayIndex > 0 ? &s.TextFilePageArrays[s.TextFilePageArrayIndex - 1] : nullptr;
  if (pages) pages->AtStartOfPage = true;
  const bool can_go_back = pages && pages->PagePos > 1 && s.AllowPrevious;

  std::uint16_t prompt_id = 0;
  std::string_view keys;
  if (d.AllowStop) {
    prompt_id = can_go_back ? tfMorePrompt3 : tfMorePrompt1;
    keys = can_go_back ? "CNPS" : "CNS";
  } else {
    prompt_id = can_go_back ? tfMorePrompt4 : tfMorePrompt2;
    keys = can_go_back ? "CNP" : "CN";
  }
  const std::string prompt = PromptText(prompt_id);
  char ch = 'C';
  ReadCharacter(prompt, DefEditNoCr, platform::MakeCharSet(keys), ch);
  DoErasePrompt(AtStrLength(prompt), 1);
  ch = platform::Upcase(ch);
  if (ch == 'N') {
    d.TempNonStop = true;
  } else if (ch == 'S' && d.AllowStop) {
    d.CharStoppedOn = ' ';
    d.DisplayStopped = true;
  } else if (ch == 'P' && can_go_back) {
    pages->AtStartOfPage = false;
    pages->UserRequestedPrevious = true;
  }
  if (GetColor() != colour) WriteColorCode(colour);
}

bool DisplayTextFile(std::string_view FName, bool Prev, bool DirectPath) {
  DisplayFileState& s = Input().DisplayFiles;
  std::string name = CutPath(FName);
  const bool saved_previous = s.AllowPrevious;
  // A nested display gives the outer one back its @LOGOFF@ switch.
  const bool saved_logoff = s.AllowAtLogoff;
  s.AllowPrevious = false;
  s.AllowAtLogoff = true;
  if (!DirectPath) LocateDispFile(name);
  bool shown = false;
  if (Prev) {
    s.AllowPrevious = true;
    MorePromptScope more(TextFilePrompts);
    shown = DisplayFile(name, true);
  } else {
    shown = DisplayFile(name, true);
  }
  s.AllowAtLogoff = saved_logoff;
  Out().Display.DisplayStopped = false;
  s.AllowPrevious = saved_previous;
  return shown;
}

bool DumpPrompt(std::string_view FName) {
  std::string name = CutPath(FName);
  LocateDispFile(name);
  bool shown = false;
  {
    MorePromptScope more;
    InstallDefaultMore();
    // A RIP screen starts at the left margin, or the terminal takes it for
    // text on the line the prompt began.
    if (Out().Display.RipEnable && platform::StUpcase(platform::JustExtension(name)) == "RIP")
      Write(Out().Stream.Output, "\r");
    shown = DisplayFile(name, false);
  }
  Out().Display.DisplayStopped = false;
  return shown;
}

bool DumpColor(std::string_view FName) {
  std::string name = CutPath(FName);
  LocateDispFile(name);
  return DisplayTextFile(name, true, false);
}

void DumpHelp(std::string_view HelpName) {
  if (!DumpColor(Input().DisplayFiles.ConfHelpPath + std::string(HelpName))) {
    SendAndWaitNovice(PromptText(tfNoHelpAvailable));
  }
}

bool DirectDisplayFile(std::string_view FileName) {
  DisplayFileState& s = Input().DisplayFiles;
  std::string name = CutPath(s.ConfDisplayPath + std::string(FileName));
  bool shown = false;
  const bool saved_logoff = s.AllowAtLogoff;
  {
    MorePromptScope more;
    InstallDefaultMore();
    s.AllowAtLogoff = true;
    LocateDispFile(name);
    shown = DisplayFile(name, true);
    s.AllowAtLogoff = saved_logoff;
  }
  Out().Display.DisplayStopped = false;
  return shown;
}

}  // namespace qv
