// Nodelist check value; see nodelist_text_crc.h.
#include "nodelist/nodelist_text_crc.h"

#include <array>

namespace qv {
namespace {

// kCrcTables[0] is the usual byte table. kCrcTables[k][b] is the CRC of
// byte b followed by k zero bytes, so that eight bytes are folded in with
// eight independent look-ups (slicing by 8): the CRC is linear, and byte i
// of an 8-byte group still has 7 - i bytes to pass through.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    t[0][i] = crc;
  }
  for (std::size_t k = 1; k < t.size(); ++k)
    for (unsigned i = 0; i < 256; ++i)
      t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
  return t;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::uint16_t NodeListCrc16(std::string_view bytes, std::uint16_t crc) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  const auto& t = kCrcTables;
  for (; n >= 8; n -= 8, p += 8) {
    crc = static_cast<std::uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                                     t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; n > 0; --n, ++p) crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ *p) & 0xFF]);
  return crc;
}

std::string_view StripEofMarker(std::string_view text) {
  while (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
  return text;
}

std::string_view NodeListFirstLine(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<std::uint16_t> StatedNodeListCrc(std::string_view first_line) {
  while (!first_line.empty() && (first_line.back() == ' ' || first_line.back() == '\t'))
    first_line.remove_suffix(1);
  std::size_t start = first_line.size();
  while (start > 0 && IsDigit(first_line[start - 1])) --start;
  const std::string_view digits = first_line.substr(start);
  // Five digits keep v at 99999 or less, so the sum below cannot overflow; 65536 to 99999 are
  // refused after it.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<std::uint32_t>(c - '0');
  if (v > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

std::optional<std::uint16_t> NodeListDayNumber(std::string_view first_line) {
  constexpr std::string_view kTag = "day number";
  // Adding to i, not subtracting from the size, keeps a line shorter than the tag from wrapping
  // the unsigned bound.
  for (std::size_t i = 0; i + kTag.size() <= first_line.size(); ++i) {
    bool match = true;
    for (std::size_t j = 0; j < kTag.size() && match; ++j) {
      char c = first_line[i + j];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == kTag[j];
    }
    if (!match) continue;
    std::size_t p = i + kTag.size();
    while (p < first_line.size() && first_line[p] == ' ') ++p;
    std::uint32_t v = 0;
    std::size_t n = 0;
    // A fourth digit is read only so that n shows the number is too long: "3621" is refused, not
    // taken as day 362.
    while (p < first_line.size() && IsDigit(first_line[p]) && n < 4)
      v = v * 10 + (first_line[p++] - '0'), ++n;
    // The first tag found decides; a bad number after it ends the search even if the tag appears
    // again.
    if (n == 0 || n > 3 || v < 1 || v > 366) return std::nullopt;
    return static_cast<std::uint16_t>(v);
  }
  return std::nullopt;
}

NodeListCrcCheck CheckNodeListCrc(std::string_view text) {
  text = StripEofMarker(text);
  NodeListCrcCheck check;
  check.Stated = StatedNodeListCrc(NodeListFirstLine(text));
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos) return check;  // nothing after the first line

  // Lines that already end in CR LF are taken in one run up to the next
  // line that ends in a bare LF (or the end); that line gets its CR added.
  std::uint16_t crc = 0;
  std::size_t run = first_end + 1;
  std::size_t pos = run;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) break;  // a last line without a line end counts as it stands
    if (nl == 0 || text[nl - 1] != '\r') {
      crc = NodeListCrc16(text.substr(run, nl - run), crc);
      crc = NodeListCrc16("\r\n", crc);
      run = nl + 1;
    }
    pos = nl + 1;
  }
  crc = NodeListCrc16(text.substr(run), crc);
  check.Computed = crc;
  return check;
}

}  // namespace qv
