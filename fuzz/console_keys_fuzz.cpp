// The terminal key decoder on arbitrary input bytes. The first two bytes
// choose two split points in the rest. The checks:
//   - decoding is independent of how the bytes arrive: whole, in three
//     pieces, and one byte at a time give the same keys (the escape delay
//     passing only at the end);
//   - no key comes from nothing: never more keys than bytes, never key word
//     0, and nothing is held after a Flush;
//   - Reset forgets a held partial sequence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/console_keys.h"

namespace {

using qv::platform::KeyDecoder;
using qv::platform::KeyWord;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

std::vector<KeyWord> Decode(const std::vector<std::string>& parts) {
  KeyDecoder d;
  std::vector<KeyWord> keys;
  std::size_t in = 0;
  for (const std::string& p : parts) {
    d.Feed(Bytes(p), keys);
    in += p.size();
    Check(keys.size() <= in);
  }
  d.Flush(keys);
  Check(!d.Pending());
  Check(keys.size() <= in);
  for (KeyWord k : keys) Check(k != qv::platform::kNoKey);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t cut1 = data[0] % (text.size() + 1);
  const std::size_t cut2 = cut1 + data[1] % (text.size() - cut1 + 1);

  const std::vector<KeyWord> whole = Decode({text});
  Check(Decode({text.substr(0, cut1), text.substr(cut1, cut2 - cut1), text.substr(cut2)}) == whole);
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  Check(Decode(bytes) == whole);

  // A partial sequence held, then forgotten: the rest reads as if alone.
  KeyDecoder d;
  std::vector<KeyWord> keys;
  d.Feed(Bytes(text.substr(0, cut1)), keys);
  d.Reset();
  Check(!d.Pending());
  keys.clear();
  d.Feed(Bytes(text.substr(cut1)), keys);
  d.Flush(keys);
  Check(keys == Decode({text.substr(cut1)}));
  return 0;
}
