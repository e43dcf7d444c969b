// The remote console's wire format: how a node publishes its local screen to
// viewers on a Unix socket and takes keys back (docs/console-protocol.md).
//
// Every message is a frame: type (1 byte), payload length (2 bytes, little
// endian), payload. Unknown types are skipped by their length, so either side
// may add messages without breaking the other. Pure encoding: no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace qv::platform::remote {

inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr std::string_view kMagic = "QVCS";
inline constexpr std::size_t kFrameHeader = 3;
// The longest payload a side accepts; longer frames end the connection.
inline constexpr std::size_t kMaxPayload = 16384;

enum class MsgType : std::uint8_t {
  // node -> viewer
  kHello = 0x01,     // magic, version, node number (u16), columns, rows
  kScreen = 0x02,    // rows, columns, rows*columns (character, attribute) pairs
  kRow = 0x03,       // row (1-based), columns, columns pairs
  kCursor = 0x04,    // x, y (1-based), hidden (0/1)
  kKeyboard = 0x05,  // KeyboardState
  // web server -> browser only (console_web_server.h)
  kAccess = 0x40,  // WebAccess
  // viewer -> node
  kKey = 0x81,      // PC key word (u16)
  kTake = 0x82,     // asks for the keyboard; from a browser, payload: the console password
  kRelease = 0x83,  // gives it back
};

enum class KeyboardState : std::uint8_t { kFree = 0, kYours = 1, kOther = 2 };

// What the web server tells a browser about its keys.
enum class WebAccess : std::uint8_t {
  kOpen = 0,           // TAKE needs nothing
  kPassword = 1,       // TAKE must carry the console password
  kRefused = 2,        // keys are not taken from the web
  kWrongPassword = 3,  // the TAKE's password was wrong
  kKeyRefused = 4,     // a key the web may not send (the shell) was dropped
};

struct Frame {
  std::uint8_t type = 0;
  std::string payload;
};

// --- encoding ---
std::string EncodeHello(int node, int rows);
// `cells`: rows*80 cells, row by row.
std::string EncodeScreen(int rows, std::span<const Cell> cells);
std::string EncodeRow(int row, std::span<const Cell> cells);  // 80 cells
std::string EncodeCursor(int x, int y, bool hidden);
std::string EncodeKeyboard(KeyboardState state);
std::string EncodeKey(KeyWord key);
std::string EncodeTake();
std::string EncodeRelease();
std::string EncodeAccess(WebAccess access);
std::string EncodeFrame(std::uint8_t type, std::string_view payload);

// --- decoding ---
// Takes the complete frames off the front of `buffer`. False when the
// buffer holds a frame longer than kMaxPayload (the peer is not speaking this
// protocol); the frames before it are still returned.
bool TakeFrames(std::string& buffer, std::vector<Frame>& out);

struct Hello {
  int version = 0;
  int node = 0;
  int columns = 0;
  int rows = 0;
};
struct ScreenImage {
  int rows = 0;
  std::vector<Cell> cells;  // rows*80
};
struct RowImage {
  int row = 0;
  std::vector<Cell> cells;  // 80
};
struct CursorState {
  int x = 1, y = 1;
  bool hidden = false;
};

std::optional<Hello> DecodeHello(const Frame& f);
std::optional<ScreenImage> DecodeScreen(const Frame& f);
std::optional<RowImage> DecodeRow(const Frame& f);
std::optional<CursorState> DecodeCursor(const Frame& f);
std::optional<KeyboardState> DecodeKeyboard(const Frame& f);
std::optional<KeyWord> DecodeKey(const Frame& f);

}  // namespace qv::platform::remote
