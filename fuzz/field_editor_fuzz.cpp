// The field editor under random pictures, options, character sets and
// caller keys. The first bytes choose the field (see Field below), the rest
// are the caller's keys. The checks:
//   - the text that comes back is never longer than the caller's string
//     may be, nor than the picture;
//   - without trimming, upper-casing or stacked commands, every literal of
//     the picture is in its place, and every editable position holds a
//     blank or a character some position of its sub-field accepts (a digit
//     for 9, the yes or no character for Y, one of the character set for
//     R, nothing for E): inserting and deleting shift characters within a
//     sub-field, never across a literal (left out: a field that clears on
//     its first character with the cursor starting at its end, where that
//     character is checked at the cursor and placed at the field's start);
//   - the caller's cursor, followed through every byte sent, never leaves
//     the row (column 0 to 80; without ANSI only the left end holds: such
//     a caller sees the field text up to its last literal, then the echo
//     of what is typed after it, as the editor cannot move back), and the
//     mirror's cursor stays on the screen;
//   - the keys arriving in two pieces, the second a moment later (well
//     within the wait for the rest of an escape sequence), give the same
//     text and the same bytes as the keys arriving at once, when the field
//     takes every key (keys typed ahead of the field's end meet the stop
//     check of its line end, which sees only what has arrived).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_caller.h"
#include "fuzz_check.h"
#include "input/char_sets.h"
#include "input/field_editor.h"

namespace {

using qv::fuzz::Escaped;

using qv::fuzz::FakeCaller;

constexpr std::string_view kPictureChars = "9ERXY(-) ";
constexpr std::uint16_t kOptionBits[] = {qv::efSecurity,    qv::efHotKey,       qv::efForceUpper,
                                         qv::efWriteLn,     qv::efClearFirstChar, qv::efCursorEndField,
                                         qv::efDisplayLimits, qv::efAutoColor,  qv::efTrimBlanks,
                                         qv::efStackCommands};

struct Field {
  std::string picture;
  std::uint16_t options = 0;
  qv::platform::CharSet chars;
  std::string initial;
  std::size_t max = qv::MaxStringLen;
  bool ansi = true;
  std::size_t cut = 0;  // where the keys split
  std::string keys;
};

// byte 0: picture length (0..40); byte 1 and 2: option bits; byte 3: ANSI,
// character set, a shorter caller's string; byte 4: the split point; then
// one byte per picture position, then the keys.
bool Decode(const std::uint8_t* data, std::size_t size, Field& f) {
  if (size < 5) return false;
  const std::size_t len = data[0] % 41;
  if (size < 5 + len) return false;
  const std::uint16_t bits = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
  for (std::size_t i = 0; i < std::size(kOptionBits); ++i) {
    if (bits & (1u << i)) f.options |= kOptionBits[i];
  }
  f.ansi = (data[3] & 1) == 0;
  switch ((data[3] >> 1) & 3) {
    case 0: f.chars = qv::AnyCharSet; break;
    case 1: f.chars = qv::NumberOnlySet; break;
    case 2: f.chars = qv::platform::MakeCharSet("ABCabc ;"); break;
    default: f.chars = qv::EmptySet; break;
  }
  if (data[3] & 8) f.max = (data[3] >> 4) % (len + 1);
  for (std::size_t i = 0; i < len; ++i) f.picture += kPictureChars[data[5 + i] % kPictureChars.size()];
  // An initial value the picture accepts: a digit where digits go, the
  // yes character, letters elsewhere.
  if (data[3] & 0x80) {
    for (char p : f.picture) {
      if (p == '9') f.initial += '7';
      else if (p == 'Y') f.initial += 'Y';
      else if (p == 'X') f.initial += 'q';
      else if (qv::PictureChars.find(p) != std::string_view::npos) f.initial += ' ';
    }
  }
  f.keys.assign(reinterpret_cast<const char*>(data + 5 + len), size - 5 - len);
  f.cut = f.keys.empty() ? 0 : data[4] % (f.keys.size() + 1);
  return true;
}

bool Accepts(char picture, unsigned char c, const qv::platform::CharSet& chars) {
  switch (picture) {
    case '9': return c >= '0' && c <= '9';
    case 'Y': return c == 'Y' || c == 'N';
    case 'R': return chars.test(c);
    case 'X': return c >= 32 && c < 128;
    default: return false;  // 'E'
  }
}

// The caller's column through the bytes sent: text moves it right, BS and
// cursor sequences move it, CR brings it home; SGR leaves it.
void CheckCursor(const std::string& sent, bool ansi) {
  int col = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(sent[i]);
    if (c == 27 && i + 1 < sent.size() && sent[i + 1] == '[') {
      std::size_t j = i + 2;
      int n = 0;
      bool digits = false;
      while (j < sent.size() && ((sent[j] >= '0' && sent[j] <= '9') || sent[j] == ';')) {
        if (sent[j] != ';') {
          n = std::min(n * 10 + (sent[j] - '0'), 10000);
          digits = true;
        }
        ++j;
      }
      if (j >= sent.size()) break;
      if (!digits) n = 1;
      if (sent[j] == 'C') col += n;
      if (sent[j] == 'D') col -= n;
      i = j;
    } else if (c == '\r') {
      col = 0;
    } else if (c == '\b') {
      --col;
    } else if (c >= 32) {
      ++col;
    }
    const bool on_row = col >= 0 && (col <= 80 || !ansi);
    if (!on_row) std::fprintf(stderr, "sent: [%s]\n", Escaped(sent).c_str());
    QV_FUZZ_CHECK(on_row);
  }
}

struct Outcome {
  std::string text;
  std::string sent;
  std::size_t unread = 0;  // keys the field left on the line
  bool operator==(const Outcome&) const = default;
};

Outcome Edit(const Field& f, bool split) {
  FakeCaller caller;
  FakeCaller::SetAnsi(f.ansi);
  if (split) {
    FakeCaller::Type(f.keys.substr(0, f.cut));
    FakeCaller::Type(f.keys.substr(f.cut), 60);
  } else {
    FakeCaller::Type(f.keys);
  }
  std::string s = f.initial;
  qv::EditStringPrim("N: ", f.picture, f.options, f.chars, s, f.max);
  QV_FUZZ_CHECK(qv::Out().Mirror.x >= 0 && qv::Out().Mirror.x < 80);
  QV_FUZZ_CHECK(qv::Out().Mirror.y >= 0 && qv::Out().Mirror.y < 50);
  return {s, FakeCaller::Sent(), qv::fuzz::TheLine().in.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Field f;
  if (!Decode(data, size, f)) return 0;
  const Outcome whole = Edit(f, false);
  QV_FUZZ_CHECK(whole.text.size() <= f.max && whole.text.size() <= f.picture.size());
  CheckCursor(whole.sent, f.ansi);

  // The first character of a field that clears on it is checked where the
  // cursor stands and placed where the cleared field starts; with the
  // cursor starting at the end (efCursorEndField, which no prompt combines
  // with efClearFirstChar) the two differ, so that combination is left out.
  const bool clears_at_end = f.ansi && (f.options & qv::efClearFirstChar) && (f.options & qv::efCursorEndField);
  const bool as_typed =
      (f.options & (qv::efTrimBlanks | qv::efForceUpper | qv::efStackCommands)) == 0 && !clears_at_end;
  if (as_typed && whole.text.size() == f.picture.size()) {
    for (std::size_t p = 0; p < f.picture.size(); ++p) {
      const char pic = f.picture[p];
      const unsigned char c = static_cast<unsigned char>(whole.text[p]);
      if (qv::PictureChars.find(pic) == std::string_view::npos) {
        QV_FUZZ_CHECK(c == static_cast<unsigned char>(pic));
      } else if (c != ' ') {
        // The sub-field around p: the run of editable positions.
        std::size_t first = p, last = p;
        while (first > 0 && qv::PictureChars.find(f.picture[first - 1]) != std::string_view::npos) --first;
        while (last + 1 < f.picture.size() && qv::PictureChars.find(f.picture[last + 1]) != std::string_view::npos)
          ++last;
        bool accepted = false;
        for (std::size_t q = first; q <= last && !accepted; ++q) accepted = Accepts(f.picture[q], c, f.chars);
        if (!accepted) {
          std::fprintf(stderr, "picture [%s] initial [%s] text [%s] at %zu\n", f.picture.c_str(),
                       Escaped(f.initial).c_str(), Escaped(whole.text).c_str(), p);
        }
        QV_FUZZ_CHECK(accepted);
      }
    }
  }
  // Keys left after the field ended are the caller's type-ahead, and the
  // line end after the field looks at them for a stop key: whether they had
  // arrived by then decides what is sent. Only a field that took every key
  // must not care how they came.
  // The same holds the other way round: keys of the second piece that come
  // after the field ended are the next read's, and the ones that came before
  // were looked at by the line end (so the whole run took them all).
  if (whole.unread > 0) return 0;
  const Outcome split = Edit(f, true);
  if (split.unread > 0) return 0;
  if (!(split == whole)) {
    std::fprintf(stderr, "whole: [%s] sent [%s]\nsplit: [%s] sent [%s]\n", Escaped(whole.text).c_str(),
                 Escaped(whole.sent).c_str(), Escaped(split.text).c_str(), Escaped(split.sent).c_str());
  }
  QV_FUZZ_CHECK(split == whole);
  return 0;
}
