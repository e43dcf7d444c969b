// Bytes per second through the output path (standard output stream, the
// tokenizer, screen writer with the 50-line mirror, RIP filter, caller-bound
// buffer, capture file), libvterm parsing the caller bytes that come out of
// it, and the RIP filter alone.
//
// The text is a few MB of what a door shows: prompts with colour codes,
// @-variables and hot regions, ANSI art with SGR and cursor moves, and plain
// text, written in statements of at most 1000 bytes.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "output/ansi_tokenizer.h"
#include "output/com_out.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/rip_filter.h"

namespace qv {
namespace {

constexpr std::size_t kTextBytes = 4 << 20;

std::string Prompts(std::mt19937& rng) {
  static const char* kLines[] = {
      "@0E@Enter the destination address @0F@(zone:net/node)@07@: ",
      "@0B@Welcome back, @0F@@USER@@0B@! You have @0E@@NETBAL@@0B@ of netmail credit.\r\n",
      "@09@[@0F@\x12"
      "1AA@09@]dd a node   @09@[@0F@\x12"
      "1QQ@09@]uit\x12   \x13"
      "1??\x13 Help\r\n",
      "@1F@ Node @NODE@ @07@ @0A@@TIME@ @07@- @0C@@LEFT@ minutes left@07@\r\n",
      "Cost of this message: @0E@@SUB1@@07@   Balance after: @0E@@SUB2@@07@\r\n",
      "@0D@Searching the nodelist for \"@SUB3@\" ...@07@\r\n",
  };
  std::string s;
  for (int i = 0; i < 40; ++i) s += kLines[rng() % std::size(kLines)];
  return s;
}

std::string AnsiArt(std::mt19937& rng) {
  static const char kBlocks[] = "\xDB\xB2\xB1\xB0\xDC\xDF \xDB\xDB";
  std::string s = "\x1b[H\x1b[2J";
  for (int row = 1; row <= 24; ++row) {
    s += "\x1b[" + std::to_string(row) + ";1H";
    for (int col = 0; col < 79;) {
      const int run = 3 + static_cast<int>(rng() % 10);
      s += "\x1b[" + std::string(rng() % 2 ? "1;" : "0;") + std::to_string(30 + rng() % 8) + ";" +
           std::to_string(40 + rng() % 8) + "m";
      for (int k = 0; k < run && col < 79; ++k, ++col) s += kBlocks[rng() % (sizeof kBlocks - 1)];
    }
    s += "\x1b[0m\r\n";
  }
  s += "\x1b[12;30H\x1b[1;37;44m  Fennick netmail  \x1b[0m\x1b[24;1H";
  return s;
}

std::string PlainText(std::mt19937& rng) {
  static const char* kWords[] = {"the",  "netmail", "message", "is",       "routed", "through",
                                 "your", "zone",    "hub",     "and",      "costs",  "credit",
                                 "per",  "node",    "sysop",   "bulletin", "board"};
  std::string s;
  for (int line = 0; line < 30; ++line) {
    std::string l;
    while (l.size() < 70) l += std::string(kWords[rng() % std::size(kWords)]) + " ";
    s += l + "\r\n";
  }
  return s;
}

// The text as write statements of at most 1000 bytes, cut at line ends.
// kind: 3 the mix, 0 prompts only, 1 ANSI art only, 2 plain text only.
std::vector<std::string> Statements(int kind = 3) {
  std::mt19937 rng(1996);
  std::string text;
  while (text.size() < kTextBytes) {
    switch (kind < 3 ? kind : rng() % 3) {
      case 0:
        text += Prompts(rng);
        break;
      case 1:
        text += AnsiArt(rng);
        break;
      default:
        text += PlainText(rng);
        break;
    }
  }
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t n = std::min<std::size_t>(1000, text.size() - at);
    if (at + n < text.size()) {
      const std::size_t lf = text.rfind('\n', at + n - 1);
      if (lf != std::string::npos && lf >= at) n = lf - at + 1;
    }
    out.push_back(text.substr(at, n));
    at += n;
  }
  return out;
}

const std::vector<std::string>& TheStatements(int kind = 3) {
  static const std::vector<std::string> s[4] = {Statements(0), Statements(1), Statements(2), Statements(3)};
  return s[kind];
}

std::size_t TotalBytes(const std::vector<std::string>& st) {
  std::size_t n = 0;
  for (const std::string& s : st) n += s.size();
  return n;
}

// A capture file that only counts (the disk is not what is measured).
class CountingFile final : public platform::File {
 public:
  int Seek(std::uint64_t) override { return 0; }
  std::uint64_t Tell() const override { return bytes; }
  int Size(std::uint64_t& size) override { return size = bytes, 0; }
  int Read(void*, std::size_t, std::size_t& got) override { return got = 0, 0; }
  int Write(const void*, std::size_t n) override { return bytes += n, 0; }
  int Truncate() override { return 0; }
  int Lock(std::uint64_t, std::uint64_t) override { return 0; }
  int Unlock(std::uint64_t, std::uint64_t) override { return 0; }
  int Sync() override { return 0; }
  std::uint64_t bytes = 0;
};

// The local screen as a console would take it: rows copied out.
class CopyingScreen final : public LocalScreenSink {
 public:
  void ShowRow(int row, std::span<const TScreenCell> cells) override {
    std::memcpy(rows[(row - 1) % 50].data(), cells.data(), cells.size_bytes());
  }
  void PlaceCursor(int, int) override {}
  void HideCursor() override {}
  std::array<std::array<TScreenCell, 80>, 50> rows{};
};

std::size_t caller_bytes = 0;

void SetUpOutputPath() {
  OutputState& o = Out();
  o.Reset();
  o.Hooks.LocalBellProc = nullptr;
  o.Hooks.SerialOutputProc = [](std::string_view s) { caller_bytes += s.size(); };
  static int lines_left = 24;
  o.Hooks.PostLineFeedProc = [] {
    if (--lines_left == 0) lines_left = 24;
  };
  o.Hooks.DisplayStoppedProc = [] { return false; };
  o.Hooks.GetAtCodeProc = [](std::uint16_t n, bool) -> std::string {
    switch (n) {
      case 59:
        return "Joe Caller";
      case 38:
        return "$   12.34";
      case 39:
        return "3";
      case 53:
        return "14:05";
      case 30:
        return "42";
      default:
        return "2:234/5";
    }
  };
  o.Mirror.History.Scrollback = TRamScrollback::Init(64 * 1024);
  o.Mirror.LocalScreen = std::make_unique<CopyingScreen>();
  o.Mirror.VisibleLines = 25;
  AssignSerial(o.Stream.Output);
  SetTextBuf(o.Stream.Output, o.Stream.OBuf.data(), o.Stream.OBuf.size());
  OpenText(o.Stream.Output, fmOutput);
  o.Stream.Output.EchoFile = std::make_unique<EchoFileRec>();
  o.Stream.Output.EchoFile->File = std::make_unique<CountingFile>();
}

void BM_OutputPath(benchmark::State& state) {
  const auto& statements = TheStatements(static_cast<int>(state.range(0)));
  SetUpOutputPath();
  caller_bytes = 0;
  for (auto _ : state) {
    for (const std::string& s : statements) Write(Out().Stream.Output, s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalBytes(statements)));
  state.counters["caller_bytes_per_input_byte"] =
      static_cast<double>(caller_bytes) / static_cast<double>(state.iterations() * TotalBytes(statements));
  Out().Reset();
}
// 3: the mix; 0 prompts, 1 ANSI art, 2 plain text on their own.
BENCHMARK(BM_OutputPath)->Arg(3)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The caller's bytes of the same text, as a terminal receives them.
const std::string& CallerStream() {
  static const std::string bytes = [] {
    std::string all;
    SetUpOutputPath();
    Out().Hooks.SerialOutputProc = [&all](std::string_view s) { all += s; };
    for (const std::string& s : TheStatements()) Write(Out().Stream.Output, s);
    Out().Reset();
    return all;
  }();
  return bytes;
}

void BM_Libvterm(benchmark::State& state) {
  const std::string& bytes = CallerStream();
  VTerm* vt = vterm_new(50, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {
      vterm_input_write(vt, bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at));
    }
  }
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);

// The RIP filter alone over the caller stream, 128 bytes at a time, from
// bytes: the tokenizer first, then the filter over its tokens.
void BM_RipFilter(benchmark::State& state) {
  const std::string& bytes = CallerStream();
  RipFilter rip;
  unsigned char buf[128];
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += 128) {
      const std::size_t n = std::min<std::size_t>(128, bytes.size() - at);
      std::memcpy(buf, bytes.data() + at, n);
      benchmark::DoNotOptimize(rip.RipProcessor(buf, n));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RipFilter)->Unit(benchmark::kMillisecond);

// The caller stream as the caller-bound buffers hold it: 128 bytes at a
// time with their tokens, as the screen writer noted them.
struct TokenizedBuffer {
  std::string bytes;
  TPieceList pieces;
};
const std::vector<TokenizedBuffer>& CallerBuffers() {
  static const std::vector<TokenizedBuffer> buffers = [] {
    const std::string& bytes = CallerStream();
    std::vector<TokenizedBuffer> out;
    AnsiTokenizer tok;
    tok.SetCodes(false);
    for (std::size_t at = 0; at < bytes.size(); at += 128) {
      TokenizedBuffer b;
      b.bytes = bytes.substr(at, 128);
      tok.Start(reinterpret_cast<const unsigned char*>(b.bytes.data()), b.bytes.size());
      Token t;
      while (tok.Next(t)) b.pieces.Add(PieceKindOf(t), t.n, t.p[0]);
      out.push_back(std::move(b));
    }
    return out;
  }();
  return buffers;
}

// The RIP filter over the caller-bound buffers' tokens: its part of every
// send on the output path.
void BM_RipFilterTokens(benchmark::State& state) {
  const std::vector<TokenizedBuffer>& buffers = CallerBuffers();
  RipFilter rip;
  unsigned char buf[128];
  std::size_t total = 0;
  for (const TokenizedBuffer& b : buffers) total += b.bytes.size();
  for (auto _ : state) {
    for (const TokenizedBuffer& b : buffers) {
      std::memcpy(buf, b.bytes.data(), b.bytes.size());
      benchmark::DoNotOptimize(
          rip.RipFilterPieces(buf, b.bytes.size(), b.pieces.piece.data(), b.pieces.count));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_RipFilterTokens)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
