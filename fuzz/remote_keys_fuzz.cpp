// A remote caller's editing keys: the terminal escape sequences the field
// editor reads (field_keys.h), on arbitrary bytes typed into a wide field
// by an ANSI caller. The first byte chooses a split point. The checks:
//   - however the bytes arrive, at once, in two pieces or one at a time
//     (each a moment after the other, within the wait for the rest of a
//     sequence), the field holds the same text and the caller receives the
//     same bytes (when the field takes them all: keys typed ahead of its
//     end meet its line end's stop check, which sees what has arrived);
//   - an unknown sequence is dropped whole: taking any complete sequence
//     that means nothing out of the input (one that follows a plain
//     character, so that what the editor remembers of the key before is
//     the same) changes neither the text nor the bytes sent;
//   - the reader itself never finds a key in a sequence that is not
//     complete or longer than any key's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_caller.h"
#include "fuzz_check.h"
#include "input/char_sets.h"
#include "input/field_editor.h"
#include "input/field_keys.h"

namespace {

using qv::fuzz::Escaped;

using qv::EscapeReader;
using qv::FieldKey;
using qv::fuzz::FakeCaller;

constexpr std::size_t kLongestKey = 8;  // bytes after the ESC, as the reader keeps them

struct Outcome {
  std::string text;
  std::string sent;
  std::size_t unread = 0;  // keys the field left on the line
  bool operator==(const Outcome&) const = default;
};

// The pieces arrive 50 ms apart: less than the editor's wait for the rest
// of a sequence (4 ticks).
Outcome Edit(const std::vector<std::string>& pieces) {
  FakeCaller caller;
  std::int64_t after_ms = 0;
  for (const std::string& p : pieces) {
    FakeCaller::Type(p, after_ms);
    after_ms += 50;
  }
  std::string s = "abc def";
  qv::EditStringPrim("N: ", std::string(40, 'X'), qv::efCursorEndField, qv::AnyCharSet, s);
  return {s, FakeCaller::Sent(), qv::fuzz::TheLine().in.size()};
}

// A complete sequence from an ESC: [begin, end), its key, and whether the
// key before it was a plain character.
struct Sequence {
  std::size_t begin, end;
  FieldKey key;
  bool after_plain;
};

// The sequences in the bytes as the editor meets them. A 0 announces an
// extended key: the byte after it is a scan code, and so is the byte after
// a scan code 0. An ESC that is not a scan code starts a sequence, which
// the reader takes until it is complete; a lone ESC inside restarts it, as
// part of the same one. Enter outside a sequence ends the field.
std::vector<Sequence> Sequences(const std::string& keys) {
  std::vector<Sequence> found;
  bool scan_next = false, plain = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(keys[i]);
    if (scan_next) {
      scan_next = c == 0;
      plain = false;
      continue;
    }
    if (c == 0) {
      scan_next = true;
      plain = false;
      continue;
    }
    if (c == 13) break;
    if (c != 27) {
      plain = c >= 32 && c <= 126;
      continue;
    }
    EscapeReader reader;
    std::size_t j = i + 1, taken = 0;
    bool done = false;
    while (j < keys.size() && !done) {
      const unsigned char b = static_cast<unsigned char>(keys[j++]);
      taken = b == 27 ? 0 : taken + 1;
      done = reader.Add(b);
      if (!done) QV_FUZZ_CHECK(reader.Key() == FieldKey::None);
    }
    if (!done) break;
    if (taken > kLongestKey) QV_FUZZ_CHECK(reader.Key() == FieldKey::None);
    found.push_back({i, j, reader.Key(), plain});
    plain = false;
    i = j - 1;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 512) return 0;
  const std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = data[0] % (keys.size() + 1);

  const Outcome whole = Edit({keys});
  QV_FUZZ_CHECK(whole.text.size() <= 40);
  // Keys typed ahead of the field's end meet the stop check of its line
  // end, which sees only what has arrived: only a field that took every key
  // must not care how they came.
  if (whole.unread == 0) {
    QV_FUZZ_CHECK(Edit({keys.substr(0, cut), keys.substr(cut)}) == whole);
    std::vector<std::string> bytes;
    for (char c : keys) bytes.emplace_back(1, c);
    QV_FUZZ_CHECK(Edit(bytes) == whole);
  }

  for (const Sequence& s : Sequences(keys)) {
    if (s.key != FieldKey::None || !s.after_plain) continue;
    const std::string without = keys.substr(0, s.begin) + keys.substr(s.end);
    const Outcome dropped = Edit({without});
    // What is left unread differs by the bytes taken out.
    const bool same = dropped.text == whole.text && dropped.sent == whole.sent;
    if (!same) {
      std::fprintf(stderr, "without bytes %zu to %zu: [%s] sent [%s]\nwith them: [%s] sent [%s]\n", s.begin, s.end,
                   Escaped(dropped.text).c_str(), Escaped(dropped.sent).c_str(), Escaped(whole.text).c_str(),
                   Escaped(whole.sent).c_str());
    }
    QV_FUZZ_CHECK(same);
  }
  return 0;
}
