#include "output/display_sources.h"

#include "data/qvsecdb.h"
#include "output/qvtext.h"
#include "platform/strings.h"

namespace qv {

DisplaySources::DisplaySources()
    : GetText(qv::GetText), UserSec(LoadedSecLimits), PartName(DefaultPartName) {}

TSecLimits LoadedSecLimits() {
  const TSecWrapper* sec = SecDbData().UserSec.get();
  if (!sec) return {};
  return TSecLimits{sec->MaxDK, sec->MaxDL, sec->MaxRatio};
}

namespace {

std::string LoCaseSt(std::string_view Name) {
  std::string s(Name);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool word_start = i == 0 || s[i - 1] == ' ' || s[i - 1] == '.';
    s[i] = word_start ? platform::Upcase(s[i]) : platform::LoCase(s[i]);
  }
  return s;
}

}  // namespace

std::string DefaultPartName(std::string_view Name, bool FirstPart) {
  const std::size_t p = Name.find(' ');
  if (p == std::string_view::npos) return std::string(Name);
  return LoCaseSt(FirstPart ? Name.substr(0, p) : Name.substr(p + 1));
}

}  // namespace qv
