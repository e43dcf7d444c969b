// The output path's program-wide state: the standard output stream and its
// buffer, the caller-bound buffer, the screen writer's cursor and parsers,
// the virtual screen, the history, the RIP filter, the physical view and the
// hooks through which the layers above (paging, @-variables, the caller's
// line) take part. One instance, all fields as at program start until the
// display initialisation sets it up.
//
// Must never: hold behaviour; the operations live in the modules around it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "output/colour_codes.h"
#include "output/local_screen.h"
#include "output/output_device.h"
#include "output/rip_filter.h"
#include "output/scrollback.h"
#include "output/mirror_grid.h"

namespace qv {

// The screen writer's view of hot-region markup (the RIP filter removes the
// same bytes from the caller's stream).
enum class TRipState : std::uint8_t { rsNone, rsCount, rsIgnore, rsRegion };

// The screen writer's escape parser.
enum class TEscState : std::uint8_t { st_normal, st_esc, st_parm };
inline constexpr int MaxParms = 5;
struct TEscParser {
  TEscState st = TEscState::st_normal;
  std::uint8_t ParmIndex = 0;  // 0..MaxParms-1
  std::array<std::uint8_t, MaxParms> Parms{};
  bool GotDigit = false;  // the current parameter has a digit
};

// The hooks of the output path. The first three are empty at program start;
// the display initialisation installs them.
struct OutputHooks {
  // Sends caller-bound bytes to the caller (the I/O driver's AsyncWrite).
  std::function<void(std::string_view)> SerialOutputProc;
  // Runs after every line feed: paging and the stop key.
  std::function<void()> PostLineFeedProc;
  // Expansion of @-variable number n; DoStuff lets its action run.
  std::function<std::string(std::uint16_t n, bool DoStuff)> GetAtCodeProc;
  // True while the caller has stopped the output (the paging state).
  std::function<bool()> DisplayStoppedProc;
  // A BEL in the text: the local speaker (when the node's bell flag is on).
  std::function<void()> LocalBellProc;
};

inline constexpr std::size_t kComOutBufSize = 128;

#pragma pack(push, 1)
// The caller-bound buffer: a length-prefixed string of at most 128 bytes.
//   off size field
//     0    1 ComOutBufLen
//     1  128 ComOutBuf
struct TComOutBuffer {
  std::uint8_t ComOutBufLen = 0;
  unsigned char ComOutBuf[kComOutBufSize] = {};
};
static_assert(sizeof(TComOutBuffer) == 129);
static_assert(offsetof(TComOutBuffer, ComOutBufLen) == 0);
static_assert(offsetof(TComOutBuffer, ComOutBuf) == 1);
#pragma pack(pop)

struct TCursorPos {
  int x = 0;  // column 0..79
  int y = 0;  // row 0..49
};

struct OutputState {
  OutputState();

  OutputHooks Hooks;

  TTextStream Output;  // the program's standard output stream
  std::array<char, kOBufSize> OBuf{};
  TComOutBuffer ComOutBuffer;
  int SerialDepth = 0;  // SerialOutput calls in progress; capture is written at 0

  // The screen writer, between calls.
  TVirtualScreen VirtualScreen;
  int x = 0, y = 0;    // cursor column 0..79, row 0..49
  std::uint8_t c = 7;  // current attribute
  TCursorPos save;
  TRipState RipState = TRipState::rsNone;
  std::uint8_t RipCount = 0;  // hidden characters still to come in rsIgnore
  TEscParser Esc;
  std::uint16_t AtNodeAtNumber = 0;
  TAtColorAction AtColorAction = acDisplay;
  bool UseEchoFile = true;

  ScrollbackState History;
  RipFilter Rip;

  // The physical view.
  std::unique_ptr<LocalScreenSink> LocalScreen;  // none: nothing is shown
  bool ScreenWritesEnabled = true;
  int VisibleLines = 0;  // physical rows showing the caller's screen
  int origin = 0;        // virtual line on physical row 1
  bool InScrollback = false;
  int ScrollbackLine = 0;  // history-or-virtual line on row 1 in the history view
  int hack = 0;            // line feeds since the last periodic refresh

  // Back to program start; references to the state stay valid.
  void Reset();
};

// The one output path of the program.
extern OutputState gOutputState;
inline OutputState& Out() { return gOutputState; }

}  // namespace qv
