// The cursor-report scanner of the UTF-8 probe on arbitrary bytes from the
// caller. The first two bytes choose where to split the rest. The checks:
//   - the reports and the typed bytes are the same whole, split at the
//     chosen point, and one byte at a time;
//   - nothing is made up: the typed bytes are the input in its order with
//     the reports taken out, so they are never more than the input, and
//     every report's row and column is a number of at most four digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/caller_charset_probe.h"

namespace {

using qv::platform::CursorPosition;
using qv::platform::CursorReportScanner;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Result {
  std::vector<CursorPosition> reports;
  std::string typed;
  bool operator==(const Result&) const = default;
};

Result Scan(const std::vector<std::string>& parts) {
  CursorReportScanner scanner;
  for (const std::string& p : parts) {
    scanner.Feed(std::span(reinterpret_cast<const unsigned char*>(p.data()), p.size()));
  }
  scanner.Finish();
  return Result{scanner.Reports(), scanner.Typed()};
}

// `part` is `whole` with some bytes left out, the rest in order.
bool IsSubsequence(const std::string& part, const std::string& whole) {
  std::size_t at = 0;
  for (const char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t cut = (std::size_t{data[0]} << 8 | data[1]) % (text.size() + 1);

  const Result whole = Scan({text});
  Check(IsSubsequence(whole.typed, text));
  Check(whole.typed.size() + whole.reports.size() * 6 <= text.size());  // ESC [ r ; c R
  for (const CursorPosition& p : whole.reports)
    Check(p.row >= 0 && p.row <= 9999 && p.column >= 0 && p.column <= 9999);
  Check(Scan({text.substr(0, cut), text.substr(cut)}) == whole);
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  Check(Scan(bytes) == whole);
  return 0;
}
