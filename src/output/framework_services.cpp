/*
 * Reads the caller's expertise, names it in the caller's language and re-cases names; PartName
 * splits at the first blank and leaves the casing to LoCaseSt.
 */
#include "output/framework_services.h"

#include "output/caller_formats.h"
#include "output/prompt_numbers.h"
#include "platform/strings.h"
#include "records/visit_state.h"

namespace qv {

TExpertiseLevel UserXpert() { return Visit().User.Xpert; }

std::string ExpertName(TExpertiseLevel Level) {
  switch (Level) {
    case elNovice:
      return PromptText(tfNovice);
    case elRegular:
      return PromptText(tfRegular);
    case elExpert:
      return PromptText(tfExpert);
  }
  return {};
}

std::string LoCaseSt(std::string_view Name) {
  std::string s(Name);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Looking back at a character already re-cased is fine, since casing leaves blanks and full
    // stops alone.
    const bool word_start = i == 0 || s[i - 1] == ' ' || s[i - 1] == '.';
    s[i] = word_start ? platform::Upcase(s[i]) : platform::LoCase(s[i]);
  }
  return s;
}

std::string PartName(std::string_view Name, bool FirstPart) {
  const std::size_t p = Name.find(' ');
  if (p == std::string_view::npos) return std::string(Name);
  // "JOHN Q. SMITH" gives "John" or "Q. Smith"; a name ending at its only blank gives an empty
  // second part.
  return LoCaseSt(FirstPart ? Name.substr(0, p) : Name.substr(p + 1));
}

}  // namespace qv
