// The output path's program-wide state, in three parts: the stream (the
// standard output stream and its buffer, the caller-bound buffer, the
// tokenizer's place and the colour action), the mirror (the virtual screen
// with the screen writer's cursor and attribute, the history and the
// physical view) and the RIP filter; and the hooks through which the layers
// above (paging, @-variables, the caller's line) take part. One instance,
// reached through Out(), all fields as at program start until the display
// initialisation sets it up.
//
// Must never: hold behaviour; the operations live in the modules around it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "output/ansi_tokenizer.h"
#include "output/display_services_state.h"
#include "output/prompt_file.h"
#include "output/sgr_memo.h"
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

// The tokens the caller-bound buffer holds, in order, for the RIP filter
// (ansi_tokenizer.h): their lengths add up to ComOutBufLen.
using TComOutPieces = TPieceList;
static_assert(TPieceList::kMaxPieces >= static_cast<int>(kComOutBufSize));

struct TCursorPos {
  int x = 0;  // column 0..79
  int y = 0;  // row 0..49
};

// The stream: what the program writes, the caller-bound buffer it becomes,
// and where the tokenizer stands between writes.
struct OutputStream {
  TTextStream Output;  // the program's standard output stream
  std::array<char, kOBufSize> OBuf{};
  TComOutBuffer ComOutBuffer;
  TComOutPieces ComOutPieces;
  int SerialDepth = 0;  // SerialOutput calls in progress; capture is written at 0
  TEscParser Esc;       // an escape sequence carried from one write to the next
  TAtColorAction AtColorAction = acDisplay;
  std::uint16_t AtNodeAtNumber = 0;
  bool UseEchoFile = true;
};

// The mirror: the 50-line virtual screen of the caller's screen with the
// screen writer's cursor and attribute, the history it scrolls into, and the
// physical view of it on the sysop's screen.
struct MirrorState {
  TVirtualScreen VirtualScreen;
  int x = 0, y = 0;    // cursor column 0..79, row 0..49
  std::uint8_t c = 7;  // current attribute
  TCursorPos save;
  TRipState RipState = TRipState::rsNone;  // hot-region text hidden from the mirror
  std::uint8_t RipCount = 0;               // hidden characters still to come in rsIgnore

  ScrollbackState History;

  // The physical view.
  std::unique_ptr<LocalScreenSink> LocalScreen;  // none: nothing is shown
  bool ScreenWritesEnabled = true;
  int VisibleLines = 0;  // physical rows showing the caller's screen
  int origin = 0;        // virtual line on physical row 1
  bool InScrollback = false;
  int ScrollbackLine = 0;  // history-or-virtual line on row 1 in the history view
  int hack = 0;            // line feeds since the last periodic refresh
};

// The output subsystem's one state: the path's stream, mirror and RIP
// filter, the display services' page counter and terminal (Display), the
// prompt file (Prompts) and the screen writer's memo of SGR sequences. The
// path's own hooks (OutputHooks) are set up with the display and go with
// it; the seams the program binds live outside (DisplaySourceHooks(),
// PromptFileHooks()).
struct OutputState {
  OutputState();

  OutputHooks Hooks;
  OutputStream Stream;
  MirrorState Mirror;
  RipFilter Rip;
  DisplayState Display;  // display_services_state.h
  QvTextState Prompts;   // prompt_file.h
  SgrMemo Sgr;           // sgr_memo.h: a cache, nothing depends on what it holds

  // Back to program start; references to the state stay valid.
  void Reset();
};

// The one output path of the program.
OutputState& Out();

}  // namespace qv
