// Environment settings that take one of a few words (QVCONSOLE=none,
// QVDELKEY=delete, ...): matching a value against its words, and the list
// of them a refusal names, so that no setting is refused without saying
// what it takes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::platform {

// The listed word `value` is, compared without regard to case; nullopt when
// it is none of them.
std::optional<std::string_view> MatchChoice(std::string_view value, std::span<const std::string_view> words);
// "none, delete" (the words in their order, comma-separated).
std::string ChoiceList(std::span<const std::string_view> words);
// "Error in NAME environment variable: VALUE (valid: a, b, or unset)".
std::string ChoiceError(std::string_view variable, std::string_view value,
                        std::span<const std::string_view> words);

}  // namespace qv::platform
