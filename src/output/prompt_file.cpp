#include "output/prompt_file.h"

#include <string>

#include "data/shared_file.h"
#include "platform/dos_names.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "support/errprocs.h"
#include "records/visit_state.h"
#include "data/data_state.h"
#include "output/output_state.h"

namespace qv {

namespace {

// Run-time I/O error numbers reported for a prompt that cannot be read.
constexpr int kDiskReadError = 100;  // a short record: beyond the end of the file
constexpr int kFileNotOpen = 103;    // asked for a prompt while the file is closed

std::string CutPath(std::string s) {
  if (s.size() > MaxPromptPath) s.resize(MaxPromptPath);
  return s;
}

std::string LangPathOf(std::string_view Lang) {
  const QvTextHooks& hooks = PromptFileHooks();
  return hooks.LangPathProc ? hooks.LangPathProc(Lang) : DefaultPromptLangPath(Lang);
}

// Opens `file_name` from the caller's language directory, or from the base
// language directory when the language has none. Fatal when neither opens.
void OpenPromptFile(std::string_view file_name, std::unique_ptr<platform::File>& out,
                    std::string& opened_name) {
  platform::FileSystem& fs = platform::CurrentFs();
  std::string name = CutPath(LangPathOf(Visit().LangInfo.Language.view()) + std::string(file_name));
  if (!fs.Exists(name)) name = CutPath(LangPathOf("") + std::string(file_name));
  const int err = fs.Open(name, platform::kModeSharedRead, out);
  if (err != platform::kDosOk) FatalFileError("DOS error #" + std::to_string(err) + " opening " + name, err, name);
  opened_name = name;
  // The prompt file is the one file opened read-only; later opens share
  // read-write as every other shared file does.
  Data().File.FileMode = ShareMode;
}

std::uint32_t HalfOffset(platform::File& f, const std::string& name) {
  std::uint64_t size = 0;
  const int err = f.Size(size);
  if (err != platform::kDosOk) FatalFileError("DOS error #" + std::to_string(err) + " opening " + name, err, name);
  return RipHalfOffset(size);
}

void ReadPromptRecord(std::uint16_t PromptID, TextType& text) {
  QvTextState& t = Out().Prompts;
  platform::File* file = t.QvTextFieldFile.get();
  std::uint32_t record = 0;
  if (t.DoorTextFieldFile && PromptID >= DoorPromptBase) {
    file = t.DoorTextFieldFile.get();
    record = PromptID - DoorPromptBase + t.DoorPromptOffset;
  } else {
    record = PromptID + t.QvPromptOffSet;
  }
  int err = platform::kDosOk;
  if (file == nullptr) {
    err = kFileNotOpen;
  } else if (record == 0) {
    err = kDiskReadError;  // prompt numbers start at 1
  } else {
    err = file->Seek(static_cast<std::uint64_t>(record - 1) * PromptRecSize);
    std::size_t got = 0;
    if (err == platform::kDosOk) err = file->Read(&text, PromptRecSize, got);
    if (err == platform::kDosOk && got != PromptRecSize) err = kDiskReadError;
  }
  if (err != platform::kDosOk) {
    FatalError("DOS error #" + std::to_string(err) + " loading prompt #" + std::to_string(record));
  }
}

// FileDisplayed for the length of one prompt display file, also when a fatal
// error unwinds through it.
class FileDisplayedScope {
 public:
  FileDisplayedScope() { Out().Prompts.FileDisplayed = true; }
  ~FileDisplayedScope() { Out().Prompts.FileDisplayed = false; }
  FileDisplayedScope(const FileDisplayedScope&) = delete;
  FileDisplayedScope& operator=(const FileDisplayedScope&) = delete;
};

// A "<<NAME" prompt: shows the file; the prompt becomes empty when it was
// shown, and otherwise stays as it is (the full name in debug mode).
std::string ShowPromptFile(const std::string& text) {
  QvTextState& t = Out().Prompts;
  FileDisplayedScope guard;
  std::string name = CutPath(platform::Trim(std::string_view(text).substr(2)));
  if (platform::JustPathname(name).empty() && PromptFileHooks().DisplayPathProc) {
    name = CutPath(PromptFileHooks().DisplayPathProc() + name);
  }
  const bool shown = !name.empty() && PromptFileHooks().DumpPromptProc && PromptFileHooks().DumpPromptProc(name);
  if (shown) return {};
  return t.DebugMode ? name : text;
}

}  // namespace

void QvTextState::Reset() { *this = QvTextState{}; }

QvTextHooks& PromptFileHooks() {
  static QvTextHooks hooks;
  return hooks;
}


std::string DefaultPromptLangPath(std::string_view Lang) {
  const std::string env = platform::GetEnvironmentString("QVPROMPT");
  if (!env.empty()) return CutPath(platform::AddBackSlash(env));
  return CutPath(platform::AddBackSlash(Visit().MqConfig.LanguagePath.str() + std::string(Lang)));
}

void OpenTextPrompts(bool RipMode) {
  QvTextState& t = Out().Prompts;
  if (t.PromptMode == pfNone) {
    OpenPromptFile(PromptFileName, t.QvTextFieldFile, t.QvTextFieldName);
    if (!t.DoorPromptFileName.empty())
      OpenPromptFile(t.DoorPromptFileName, t.DoorTextFieldFile, t.DoorTextFieldName);
    t.PromptMode = pfAnsi;
  }
  t.QvPromptOffSet = 0;
  t.DoorPromptOffset = 0;
  if (RipMode) {
    t.QvPromptOffSet = HalfOffset(*t.QvTextFieldFile, t.QvTextFieldName);
    if (t.DoorTextFieldFile) t.DoorPromptOffset = HalfOffset(*t.DoorTextFieldFile, t.DoorTextFieldName);
  }
  t.PromptMode = RipMode ? pfRip : pfAnsi;
  FlushCache();
}

int CloseTextPrompts() {
  QvTextState& t = Out().Prompts;
  t.QvTextFieldFile.reset();
  t.DoorTextFieldFile.reset();
  t.QvPromptOffSet = 0;
  t.DoorPromptOffset = 0;
  t.PromptMode = pfNone;
  return platform::kDosOk;
}

std::string GetText(std::uint16_t PromptID) {
  TextType text;
  if (!GetCachedPrompt(PromptID, text)) {
    ReadPromptRecord(PromptID, text);
    AddToCache(PromptID, text);
  }
  std::string result = text.str();
  if (result.size() > 2 && result.starts_with("<<") && !Out().Prompts.FileDisplayed)
    result = ShowPromptFile(result);
  return result;
}

}  // namespace qv
