// Small text rules of the field editor and the prompted reads: trimming
// blanks (and only blanks: a field may hold other bytes below 32 that were
// part of its initial value) and the limit markers of prompt 4.
//
// Must never: look at any state; these are pure.
#pragma once

#include <string>
#include <string_view>

namespace qv {

std::string TrimBlanks(std::string_view s);
std::string TrimTrailBlanks(std::string_view s);

// The two blank-separated words of the limit-marker prompt; a missing word
// is empty.
struct FieldMarkers {
  std::string Left;
  std::string Right;
};
FieldMarkers SplitFieldMarkers(std::string_view text);

}  // namespace qv
