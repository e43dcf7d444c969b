// The telnet codec on arbitrary network bytes. The first byte chooses
// whether our opening requests go out first, the next two where to split the
// rest. The checks:
//   - decoding is independent of how the bytes arrive: whole, split at the
//     chosen point, and one byte at a time give the same caller's data, the
//     same replies and the same window size, terminal type and binary state;
//   - the caller's data is never longer than the bytes that came in;
//   - the caller's output leaves with every IAC doubled and nothing else
//     changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/telnet_codec.h"

namespace {

using qv::platform::TelnetCodec;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Result {
  std::string incoming;
  std::string outgoing;
  bool binary;
  int columns;
  int rows;
  std::string ttype;
  bool operator==(const Result&) const = default;
};

std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

Result Decode(bool start, const std::vector<std::string>& parts) {
  TelnetCodec codec;
  if (start) codec.Start();
  std::size_t in = 0;
  for (const std::string& p : parts) {
    codec.Receive(Bytes(p));
    in += p.size();
    Check(codec.Incoming().size() <= in);
  }
  return Result{codec.Incoming(), codec.Outgoing(), codec.PeerSendsBinary(), codec.WindowColumns(),
                codec.WindowRows(), codec.TerminalType()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool start = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t cut = (std::size_t{data[1]} << 8 | data[2]) % (text.size() + 1);

  const Result whole = Decode(start, {text});
  Check(whole.incoming.size() <= text.size());
  Check(whole.ttype.size() <= 40);
  Check(Decode(start, {text.substr(0, cut), text.substr(cut)}) == whole);
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  Check(Decode(start, bytes) == whole);

  // The same bytes as the caller's output.
  TelnetCodec codec;
  if (start) codec.Start();
  codec.Receive(Bytes(text.substr(0, cut)));
  codec.Outgoing().clear();
  const std::string out = text.substr(cut);
  codec.Send(Bytes(out));
  std::string expected;
  for (char c : out) {
    expected += c;
    if (static_cast<unsigned char>(c) == 255) expected += c;
  }
  Check(codec.Outgoing() == expected);
  return 0;
}
