#include "data/console_access.h"

#include <string>

#include "data/password_scrambler.h"

namespace qv {

ConsoleRule ConsoleRuleOf(const TZaveVadiRec& config) {
  switch (config.ConsoleSec) {
    case csNone:
      return ConsoleRule::kOpen;
    case csPassword:
      return ConsoleRule::kPassword;
    default:
      return ConsoleRule::kRefused;
  }
}

bool ConsolePasswordMatches(std::string_view typed, const TZaveVadiRec& config) {
  std::string entry(typed);
  for (char& c : entry) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return EncryptPassword(entry) == config.ConsolePassword.str();
}

}  // namespace qv
