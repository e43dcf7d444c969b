// Finding the variant of a display file for the caller's terminal and
// language (LocateDispFile in qvdisplay.h).
#include <string>
#include <vector>

#include "input/display_files.h"
#include "output/display_services_state.h"
#include "platform/dos_names.h"
#include "records/visit_state.h"
#include "output/output_state.h"

namespace qv {

namespace {

// The names to try in one directory, best first.
std::vector<std::string> Variants(const std::string& dir, const std::string& name) {
  const DisplayState& d = Out().Display;
  std::vector<std::string> out;
  // A name given without an extension is a plain text screen only. The dot
  // is looked for in the file name: a dot in a directory name is no
  // extension.
  const bool graphics = name.find('.') != std::string::npos && Visit().User.ScreenDisplay > sdNoColor;
  if (graphics && d.RipEnable) out.push_back(dir + platform::ForceExtension(name, "RIP"));
  if (graphics && d.AnsiEnable) out.push_back(dir + platform::ForceExtension(name, "SCR"));
  out.push_back(dir + platform::ForceExtension(name, "BBS"));
  return out;
}

}  // namespace

void LocateDispFile(std::string& FName) {
  const std::string dir = platform::AddBackSlash(platform::JustPathname(FName));
  const std::string name = platform::JustFilename(FName);
  if (name.empty()) return;
  const std::string lang = Visit().LangInfo.Language.str();
  std::vector<std::string> dirs;
  // Without a language the language directory is the directory itself.
  if (!lang.empty()) dirs.push_back(dir + lang + "\\");
  dirs.push_back(dir);
  for (const std::string& d : dirs) {
    for (const std::string& candidate : Variants(d, name)) {
      // A longer path cannot be stored, and cut it would name another file.
      if (candidate.size() > MaxDispPath) continue;
      if (platform::ExistFile(candidate)) {
        FName = candidate;
        return;
      }
    }
  }
}

}  // namespace qv
