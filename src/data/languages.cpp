#include "data/languages.h"

#include <cstdint>

#include "data/shared_file.h"
#include "platform/dos_names.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "support/errprocs.h"
#include "records/visit_state.h"

namespace qv {

namespace {

constexpr std::size_t kMaxLangPath = 79;

std::string LangDescName() { return Visit().HomePath + "LANGDESC.DAT"; }

std::int32_t RecordCount(FileVar& f) {
  std::uint64_t size = 0;
  if (const int code = f.Handle->Size(size); code != platform::kDosOk) {
    LogFatalFileError("Error reading file " + f.Name, code, f.Name);
  }
  return static_cast<std::int32_t>(size / sizeof(TLangDesc));
}

}  // namespace

std::string LangPath(std::string_view Lang) {
  std::string path;
  if (const std::string env = platform::GetEnvironmentString("QVPROMPT"); !env.empty()) {
    path = platform::AddBackSlash(env);
  } else {
    // A configured directory written without its closing backslash still
    // names the directory, not a prefix of the language's name.
    const std::string base = Visit().MqConfig.LanguagePath.str();
    // A base of C:\LANG with GERMAN gives C:\LANG\GERMAN\.
    path = platform::AddBackSlash((Lang.empty() ? base : platform::AddBackSlash(base)) + std::string(Lang));
  }
  if (path.size() > kMaxLangPath) path.resize(kMaxLangPath);
  return path;
}

void LoadDefaultLanguage() {
  FileVar f;
  OpenFile(f, LangDescName(), sizeof(TLangDesc));
  ReadFile(f, 0, Visit().LangInfo, false);
  CloseFile(f);
}

bool LoadLanguage(std::string_view Lang) {
  TLangDesc& info = Visit().LangInfo;
  // Emptied first, so that a search without a match leaves no earlier language behind.
  info.Language = "";
  FileVar f;
  OpenFile(f, LangDescName(), sizeof(TLangDesc));
  const std::int32_t n = RecordCount(f);
  // An empty list counts as found, with Language left empty.
  bool found = n == 0;
  if (n > 0 && Lang.empty()) {
    ReadFile(f, 0, info, false);
    found = true;
  }
  for (std::int32_t r = 0; r < n && !found; ++r) {
    TLangDesc rec;
    ReadFile(f, r, rec, false);
    // Only the record's name is upper-cased, so Lang must arrive in upper case: German in the list
    // matches GERMAN but not german.
    if (platform::StUpcase(rec.Language.view()) == Lang) {
      info = rec;
      found = true;
    }
  }
  CloseFile(f);
  return found;
}

}  // namespace qv
