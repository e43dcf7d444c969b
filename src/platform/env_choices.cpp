/*
 * Upper-cases both sides to match a setting against its allowed words, and joins those words into
 * the text of a refusal.
 */
#include "platform/env_choices.h"

#include "platform/strings.h"

namespace qv::platform {

std::optional<std::string_view> MatchChoice(std::string_view value, std::span<const std::string_view> words) {
  const std::string upper = StUpcase(value);
  for (std::string_view w : words) {
    // The view returned comes from `words`, not `value`, so the caller gets the listed spelling:
    // "NONE" against "none" gives "none".
    if (StUpcase(w) == upper) return w;
  }
  return std::nullopt;
}

std::string ChoiceList(std::span<const std::string_view> words) {
  std::string s;
  for (std::string_view w : words) {
    if (!s.empty()) s += ", ";
    s += w;
  }
  return s;
}

std::string ChoiceError(std::string_view variable, std::string_view value,
                        std::span<const std::string_view> words) {
  return "Error in " + std::string(variable) + " environment variable: " + std::string(value) +
         " (valid: " + ChoiceList(words) + ", or unset)";
}

}  // namespace qv::platform
