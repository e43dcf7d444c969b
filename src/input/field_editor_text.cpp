/*
 * Finds the outermost non-blanks and copies what lies between them, leaving the argument
 * untouched.
 */
#include "input/field_editor_text.h"

#include "platform/strings.h"

namespace qv {

std::string TrimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(' ');
  // Both ends are indexes, hence the + 1: "  ab " has first 2 and last 3, so 2 characters are
  // kept.
  return std::string(s.substr(first, last - first + 1));
}

std::string TrimTrailBlanks(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

FieldMarkers SplitFieldMarkers(std::string_view text) {
  const platform::CharSet blank = platform::MakeCharSet(" ");
  return FieldMarkers{platform::ExtractWord(1, text, blank), platform::ExtractWord(2, text, blank)};
}

}  // namespace qv
