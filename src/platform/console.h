// The local console: the sysop's 80-column text screen of (character,
// attribute) cells and the node's keyboard.
//
// Every screen and keyboard operation of the door goes through the Console in
// force (CurrentConsole). Three backends: the real terminal (curses on the
// controlling terminal), headless (nothing shown, no keys) and an in-memory
// one for tests. All keep the same cell model, so what one shows the others
// would show too.
//
// Conventions, for every operation:
//   - columns x 1..80 and rows y 1..ScreenRows(), 1-based; "Abs" coordinates
//     are screen coordinates, others are relative to the current text window;
//   - characters are code page 437 bytes, attributes PC text attributes
//     (bits 0-3 foreground incl. bright, 4-6 background, 7 blink);
//   - out-of-range coordinates are ignored or clipped, never an error and
//     never a write outside the screen;
//   - nothing here ends the program or throws.
//
// Must never: block except in ReadKeyWord/ReadKey and the editors built on
// them (a key test may wait the terminal's short escape delay for the rest of
// a key sequence), or write anywhere but the console's own terminal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console_key_words.h"

namespace qv::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kNormalRows = 25;
inline constexpr int kMaxScreenRows = 50;  // 8x8 font on VGA
inline constexpr std::uint8_t kDefaultAttr = 0x07;

struct Cell {
  unsigned char ch = ' ';
  std::uint8_t attr = kDefaultAttr;
  bool operator==(const Cell&) const = default;
};

// A rectangle of screen cells, corners included.
struct ScreenRect {
  int x1 = 1, y1 = 1, x2 = kScreenColumns, y2 = kNormalRows;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
  bool operator==(const ScreenRect&) const = default;
};

// Frame characters, in the order the door sets them: upper-left, lower-left,
// upper-right, lower-right, horizontal, vertical.
struct FrameChars {
  std::array<unsigned char, 6> c = {218, 192, 191, 217, 196, 179};  // single line
  unsigned char upper_left() const { return c[0]; }
  unsigned char lower_left() const { return c[1]; }
  unsigned char upper_right() const { return c[2]; }
  unsigned char lower_right() const { return c[3]; }
  unsigned char horizontal() const { return c[4]; }
  unsigned char vertical() const { return c[5]; }
};
inline constexpr FrameChars kDoubleFrame{{201, 200, 187, 188, 205, 186}};

// FlexWrite markers: within the text, byte 1, 2 or 3 switches to attrs[1],
// attrs[2] or attrs[3], and byte 4 back to attrs[0], which the text starts
// in. Markers take no cell.
inline constexpr unsigned char kFlexMarker1 = 0x01;
inline constexpr unsigned char kFlexMarker2 = 0x02;
inline constexpr unsigned char kFlexMarker3 = 0x03;
inline constexpr unsigned char kFlexMarkerBase = 0x04;
using FlexAttrs = std::array<std::uint8_t, 4>;

// What SaveWindow took: the rectangle and its cells, row by row.
struct SavedWindow {
  ScreenRect rect;
  std::vector<Cell> cells;
};

// A framed pop-up window for MakeWindow.
struct PopupWindow {
  ScreenRect rect;  // outer rectangle, frame included
  bool framed = true;
  bool clear = true;         // clear the interior to window_attr when shown
  bool save_beneath = true;  // when false, EraseTopWindow leaves the screen as it is
  std::uint8_t window_attr = kDefaultAttr;
  std::uint8_t frame_attr = kDefaultAttr;
  std::uint8_t header_attr = kDefaultAttr;
  std::string header;  // centred on the top frame line; cut to fit
};
using PopupId = int;

// A pick list: items laid out `columns` to a row in `area`, the selection
// drawn in selected_attr. Item numbers run 1..item_count.
struct PickWindow {
  ScreenRect area;
  int columns = 1;
  int item_width = 0;  // 0: the area's width divided by columns
  int item_count = 0;
  std::function<std::string(int item)> item_text;
  std::uint8_t normal_attr = kDefaultAttr;
  std::uint8_t selected_attr = 0x70;
  std::vector<KeyWord> exit_keys;  // keys besides Enter and Esc that end the choice
  int first_item = 1;              // item at the top-left; kept by FillPickWindow/PickBar
};

struct PickResult {
  int item = 0;          // the item selected when the choice ended (0: no items)
  KeyWord key = kNoKey;  // the key that ended it; kNoKey when the keyboard ran dry
};

struct ReadStringOptions {
  std::uint8_t prompt_attr = kDefaultAttr;
  std::uint8_t field_attr = 0x70;
  bool hidden = false;      // password mode: each character shows as '*'
  bool upper_case = false;  // letters a-z are entered as A-Z
};

struct ReadStringResult {
  std::string text;      // as edited, also when Esc ended the edit
  bool escaped = false;  // Esc (or a keyboard with no more keys) ended it
};

class Console {
 public:
  virtual ~Console() = default;

  // --- screen geometry and state ---
  virtual int ScreenRows() const = 0;
  virtual Cell CellAt(int row, int col) const = 0;  // a blank cell outside the screen
  virtual ScreenRect CurrentWindow() const = 0;
  virtual std::uint8_t TextAttr() const = 0;
  virtual void SetTextAttr(std::uint8_t attr) = 0;
  virtual bool IsColorDisplay() const = 0;
  // False for a console that shows nothing to anyone (headless): a text
  // written to it is lost.
  virtual bool HasScreen() const { return true; }

  // --- text window and teletype output (cursor moves, window scrolls) ---
  // Restricts teletype output and scrolling; an invalid rectangle is ignored.
  // The cursor goes to the window's top-left.
  virtual void Window(int x1, int y1, int x2, int y2) = 0;
  virtual void ClrScr() = 0;  // window to blanks in TextAttr, cursor home
  virtual void ClrEol() = 0;  // cursor to the window's right edge, cursor stays
  // Writes at the cursor: CR, LF, BS and BEL act, every other byte is shown.
  // After the window's last column the cursor wraps to the next line, and a
  // line feed on the window's last line scrolls the window up, the new line
  // blank in TextAttr.
  virtual void WriteChars(std::string_view s, std::uint8_t attr) = 0;
  void WriteChar(unsigned char ch, std::uint8_t attr);
  void Write(std::string_view s) { WriteChars(s, TextAttr()); }
  void WriteLn(std::string_view s);  // then CR LF

  // --- cursor ---
  virtual void GotoXYAbs(int x, int y) = 0;  // ignored outside the screen
  virtual void GotoXY(int x, int y) = 0;     // window-relative; ignored outside it
  virtual int WhereXAbs() const = 0;
  virtual int WhereYAbs() const = 0;
  int WhereX() const { return WhereXAbs() - CurrentWindow().x1 + 1; }
  int WhereY() const { return WhereYAbs() - CurrentWindow().y1 + 1; }
  virtual void NormalCursor() = 0;
  virtual void HiddenCursor() = 0;
  virtual bool CursorHidden() const = 0;

  // --- direct writes: never move the cursor, never scroll ---
  // Cells follow each other in screen order (past column 80 onto the next
  // row); writing stops at the last cell of the screen.
  void FastWrite(std::string_view s, int row, int col, std::uint8_t attr);
  void FastCenter(std::string_view s, int row, std::uint8_t attr);
  void FlexWrite(std::string_view s, int row, int col, const FlexAttrs& attrs);
  virtual void WriteCells(int row, int col, std::span<const Cell> cells) = 0;

  // --- frames, saved rectangles, pop-up windows ---
  virtual void SetFrameChars(const FrameChars& f) = 0;
  virtual FrameChars GetFrameChars() const = 0;
  // Draws the frame on the rectangle's border with an optional header centred
  // on its top line. False (nothing drawn) when the rectangle is not on the
  // screen or smaller than 2x2.
  bool FrameWindow(int x1, int y1, int x2, int y2, std::uint8_t frame_attr, std::uint8_t header_attr,
                   std::string_view header);
  // Empty when the rectangle is not on the screen.
  std::optional<SavedWindow> SaveWindow(int x1, int y1, int x2, int y2) const;
  // Puts back exactly what SaveWindow took (rows no longer on the screen are
  // skipped).
  void RestoreWindow(const SavedWindow& saved);

  // The pop-up stack. MakeWindow only describes a window (empty when the
  // rectangle is not on the screen or a framed one has no interior);
  // DisplayWindow saves what is beneath, draws it and makes its interior the
  // text window; EraseTopWindow takes the top one off, restoring the cells
  // beneath, the text window, attribute and cursor as they were before it was
  // shown; DisposeWindow forgets a window that is not on the screen (a shown
  // window only when it is the top one, which is erased first). At most 64
  // windows exist at once: every MakeWindow needs its DisposeWindow.
  virtual std::optional<PopupId> MakeWindow(const PopupWindow& win) = 0;
  virtual bool DisplayWindow(PopupId id) = 0;
  virtual std::optional<PopupId> EraseTopWindow() = 0;
  virtual bool DisposeWindow(PopupId id) = 0;
  virtual int DisplayedWindows() const = 0;

  // --- keyboard ---
  virtual bool KeyPressed() = 0;
  // Waits for the next key. kNoKey when the console has no keys to give
  // (headless, a test script run dry, the terminal gone): callers treat it as
  // Esc, so no wait can hang.
  virtual KeyWord ReadKeyWord() = 0;
  // The next key as a character: an extended key arrives as 0, then its scan
  // code on the next call. Esc (27) when there are no keys to come.
  unsigned char ReadKey();
  // Non-blocking: true and the waiting key word, which stays waiting.
  virtual bool CheckKbd(KeyWord& key) = 0;
  // Ready when a key is waiting; for Clock::WaitReadable.
  virtual WaitSource KeyWaitSource() = 0;

  // --- speaker, modes ---
  virtual void Sound(int hz) = 0;
  virtual void NoSound() = 0;
  virtual bool Font8x8Selected() const = 0;
  virtual bool Font8x8Available() const = 0;
  // Switches between 25 rows and the 43/50-row mode. The text window becomes
  // the whole screen; rows that remain keep their cells. False when the mode
  // is not available (nothing changes).
  virtual bool SelectFont8x8(bool on) = 0;
  // Hands the terminal to another program (a DOS shell); ReInitCrt takes it
  // back, re-detects the screen and shows the cells again.
  virtual void ReleaseScreen() = 0;
  virtual void ReInitCrt() = 0;
  // The terminal the console is shown on, for a program the sysop runs
  // there while the screen is released; -1 when there is none.
  virtual int TerminalFd() const { return -1; }

  // --- pick list and line editor (keys from ReadKeyWord) ---
  void FillPickWindow(PickWindow& pw, int selected);
  PickResult PickBar(PickWindow& pw, int initial_item);
  // Shows `prompt` at (col, row), then a field of max_len cells holding
  // `initial`; edits it until Enter or Esc. Keys: printable characters insert,
  // Backspace, Del, Left/Right, Ctrl-Left/Ctrl-Right, Home/End, Enter, Esc.
  // The field is cut to the screen's right edge. The cursor's place and shape
  // are restored afterwards.
  ReadStringResult ReadString(std::string_view prompt, int row, int col, int max_len,
                              std::string_view initial, const ReadStringOptions& options = {});

 private:
  unsigned char pending_scan_ = 0;  // ReadKey's second half of an extended key
};

// The console in force: a headless one until the program or a test installs
// another.
Console& CurrentConsole();
// Installs `console` (nullptr: back to the headless one); returns the previous.
Console* SetConsole(Console* console);

class ScopedConsole {
 public:
  explicit ScopedConsole(Console& c) : previous_(SetConsole(&c)) {}
  ~ScopedConsole() { SetConsole(previous_); }
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;

 private:
  Console* previous_;
};

}  // namespace qv::platform
