#include "output/number_format.h"

#include <cstdlib>

#include "platform/strings.h"

namespace qv {

namespace {

// Commas into s, the first one `first_gap` characters from its end, then
// one every three characters further left while a character stays before.
std::string WithCommas(const std::string& s, std::size_t first_gap) {
  if (s.size() <= first_gap) return s;
  const std::size_t head = s.size() - first_gap;  // characters before the first comma
  std::string out;
  out.reserve(s.size() + head / 3 + 1);
  for (std::size_t i = 0; i < head; ++i) {
    if (i > 0 && (head - i) % 3 == 0) out += ',';
    out += s[i];
  }
  out += ',';
  out.append(s, head, std::string::npos);
  return out;
}

// The digits of |L|, and the sign apart: the grouping rules count digits
// only, so a sign never ends up next to a comma or in front of the point.
std::string Magnitude(std::int32_t L) { return std::to_string(std::llabs(static_cast<long long>(L))); }

}  // namespace

std::string AddDecimal(std::int32_t L) {
  std::string s = Magnitude(L);
  if (s.size() > 1) {
    s.insert(s.size() - 2, ".");
  } else {
    s.insert(0, ".0");
  }
  // "ddd.cc": the first comma goes before the last three whole digits.
  s = WithCommas(s, 6);
  if (L < 0) s.insert(0, "-");
  return "$" + platform::LeftPad(s, 8);
}

std::string AddComma(std::int32_t L) {
  std::string s = Magnitude(L);
  s = WithCommas(s, 3);
  if (L < 0) s.insert(0, "-");
  return s;
}

}  // namespace qv
