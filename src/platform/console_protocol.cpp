#include "platform/console_protocol.h"

#include <algorithm>

namespace qv::platform::remote {
namespace {

// The length goes low byte first and counts the payload alone, not the three header bytes. A
// payload of 4002 bytes (0x0FA2) is written as A2 0F.
std::string FrameOf(MsgType type, std::string_view payload) {
  std::string f;
  f.reserve(kFrameHeader + payload.size());
  f.push_back(static_cast<char>(type));
  f.push_back(static_cast<char>(payload.size() & 0xFF));
  f.push_back(static_cast<char>((payload.size() >> 8) & 0xFF));
  f.append(payload);
  return f;
}

void PutU16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The step through unsigned char matters where char is signed: byte 0xFF must give 255, not a huge
// unsigned value. Neither reader checks the index, so callers test the size first.
unsigned U8(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }
unsigned U16(const std::string& s, std::size_t i) { return U8(s, i) | (U8(s, i + 1) << 8); }

void PutCells(std::string& s, std::span<const Cell> cells) {
  for (const Cell& c : cells) {
    s.push_back(static_cast<char>(c.ch));
    s.push_back(static_cast<char>(c.attr));
  }
}

// Needs from + 2 * count bytes in s; the decoders compare the payload size before calling.
std::vector<Cell> GetCells(const std::string& s, std::size_t from, std::size_t count) {
  std::vector<Cell> cells(count);
  for (std::size_t i = 0; i < count; ++i) {
    cells[i].ch = static_cast<unsigned char>(s[from + 2 * i]);
    cells[i].attr = static_cast<std::uint8_t>(s[from + 2 * i + 1]);
  }
  return cells;
}

bool Is(const Frame& f, MsgType t) { return f.type == static_cast<std::uint8_t>(t); }

}  // namespace

std::string EncodeAccess(WebAccess access) {
  return FrameOf(MsgType::kAccess, std::string(1, static_cast<char>(access)));
}

std::string EncodeFrame(std::uint8_t type, std::string_view payload) {
  return FrameOf(static_cast<MsgType>(type), payload);
}

// The payload is 9 bytes: 4 of magic, 1 version, 2 node, 1 columns, 1 rows. DecodeHello reads them
// at these fixed offsets, so the two must change together.
std::string EncodeHello(int node, int rows) {
  std::string p(kMagic);
  p.push_back(static_cast<char>(kProtocolVersion));
  PutU16(p, static_cast<unsigned>(node));
  p.push_back(static_cast<char>(kScreenColumns));
  p.push_back(static_cast<char>(rows));
  return FrameOf(MsgType::kHello, p);
}

std::string EncodeScreen(int rows, std::span<const Cell> cells) {
  std::string p;
  p.push_back(static_cast<char>(rows));
  p.push_back(static_cast<char>(kScreenColumns));
  // Surplus cells are cut off. Too few give a short payload that DecodeScreen refuses, so the
  // caller supplies all of them: 2000 cells for 25 rows, 4002 bytes.
  PutCells(p, cells.first(std::min(cells.size(), static_cast<std::size_t>(rows * kScreenColumns))));
  return FrameOf(MsgType::kScreen, p);
}

std::string EncodeRow(int row, std::span<const Cell> cells) {
  std::string p;
  p.push_back(static_cast<char>(row));
  p.push_back(static_cast<char>(kScreenColumns));
  PutCells(p, cells.first(std::min(cells.size(), static_cast<std::size_t>(kScreenColumns))));
  return FrameOf(MsgType::kRow, p);
}

std::string EncodeCursor(int x, int y, bool hidden) {
  std::string p;
  p.push_back(static_cast<char>(x));
  p.push_back(static_cast<char>(y));
  p.push_back(hidden ? 1 : 0);
  return FrameOf(MsgType::kCursor, p);
}

std::string EncodeKeyboard(KeyboardState state) {
  return FrameOf(MsgType::kKeyboard, std::string(1, static_cast<char>(state)));
}

// Key word 0x1C0D becomes the frame 81 02 00 0D 1C.
std::string EncodeKey(KeyWord key) {
  std::string p;
  PutU16(p, key);
  return FrameOf(MsgType::kKey, p);
}

std::string EncodeTake() { return FrameOf(MsgType::kTake, {}); }
std::string EncodeRelease() { return FrameOf(MsgType::kRelease, {}); }

bool TakeFrames(std::string& buffer, std::vector<Frame>& out) {
  std::size_t at = 0;
  bool ok = true;
  // at never passes the end of the buffer, so this unsigned subtraction cannot wrap.
  while (buffer.size() - at >= kFrameHeader) {
    const std::size_t len = U16(buffer, at + 1);
    // Tested before completeness, so an overlong frame is refused from its header alone instead of
    // being waited for.
    if (len > kMaxPayload) {
      ok = false;
      break;
    }
    // The rest has not arrived yet; header and partial payload stay for the next call.
    if (buffer.size() - at - kFrameHeader < len) break;
    out.push_back(Frame{static_cast<std::uint8_t>(buffer[at]), buffer.substr(at + kFrameHeader, len)});
    at += kFrameHeader + len;
  }
  // One erase for all frames taken. With a 5-byte key frame and 2 bytes of the next, at is 5 and
  // the 2 bytes remain. After a refusal the bad header stays in front, so another call fails too.
  buffer.erase(0, at);
  return ok;
}

std::optional<Hello> DecodeHello(const Frame& f) {
  // Longer payloads pass, so fields can be added at the end. The version is returned without being
  // compared; that is left to the caller.
  if (!Is(f, MsgType::kHello) || f.payload.size() < 9 || f.payload.compare(0, 4, kMagic) != 0) return std::nullopt;
  return Hello{static_cast<int>(U8(f.payload, 4)), static_cast<int>(U16(f.payload, 5)),
               static_cast<int>(U8(f.payload, 7)), static_cast<int>(U8(f.payload, 8))};
}

std::optional<ScreenImage> DecodeScreen(const Frame& f) {
  if (!Is(f, MsgType::kScreen) || f.payload.size() < 2) return std::nullopt;
  const int rows = static_cast<int>(U8(f.payload, 0));
  const int cols = static_cast<int>(U8(f.payload, 1));
  if (cols != kScreenColumns || rows < 1 || rows > kMaxScreenRows) return std::nullopt;
  const std::size_t n = static_cast<std::size_t>(rows * cols);
  // The size must match exactly, which is what lets GetCells read without checks of its own.
  if (f.payload.size() != 2 + 2 * n) return std::nullopt;
  return ScreenImage{rows, GetCells(f.payload, 2, n)};
}

std::optional<RowImage> DecodeRow(const Frame& f) {
  if (!Is(f, MsgType::kRow) || f.payload.size() != 2 + 2 * kScreenColumns) return std::nullopt;
  const int row = static_cast<int>(U8(f.payload, 0));
  // The row is held against the largest screen, not the current one, which this function does not
  // know.
  if (U8(f.payload, 1) != kScreenColumns || row < 1 || row > kMaxScreenRows) return std::nullopt;
  return RowImage{row, GetCells(f.payload, 2, kScreenColumns)};
}

std::optional<CursorState> DecodeCursor(const Frame& f) {
  if (!Is(f, MsgType::kCursor) || f.payload.size() < 3) return std::nullopt;
  return CursorState{static_cast<int>(U8(f.payload, 0)), static_cast<int>(U8(f.payload, 1)), U8(f.payload, 2) != 0};
}

std::optional<KeyboardState> DecodeKeyboard(const Frame& f) {
  // Values above 2 have no KeyboardState name and are refused before the cast.
  if (!Is(f, MsgType::kKeyboard) || f.payload.empty() || U8(f.payload, 0) > 2) return std::nullopt;
  return static_cast<KeyboardState>(U8(f.payload, 0));
}

std::optional<KeyWord> DecodeKey(const Frame& f) {
  if (!Is(f, MsgType::kKey) || f.payload.size() < 2) return std::nullopt;
  return static_cast<KeyWord>(U16(f.payload, 0));
}

}  // namespace qv::platform::remote
