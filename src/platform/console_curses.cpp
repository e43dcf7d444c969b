// The terminal backend. Drawing: after every console operation the rows that
// changed are copied from the cell model to curses' screen and curses sends
// the difference. Keys: the terminal's bytes are read straight from the
// descriptor (curses' own input decoding stays off) and fed to KeyDecoder;
// after a byte that may start a sequence the backend waits the escape delay
// for the rest before deciding.
#include "platform/console_curses.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console_backend.h"
#include "platform/console_keys.h"
#include "platform/cp437.h"
#include "platform/hang_up_signals.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace qv::platform {
namespace {

// How long a terminal may take between the bytes of one key sequence.
constexpr int kEscDelayMs = 50;

// PC colour number (blue = 1, red = 4) -> curses colour number (red = 1, blue = 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Stand-ins for a terminal whose character set is not UTF-8.
wchar_t AsciiGlyph(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return c;
  if (c >= 0xB0 && c <= 0xB2) return '#';
  if (c >= 0xDB && c <= 0xDF) return '#';
  if (c == 0xB3 || c == 0xBA) return '|';
  if (c == 0xC4 || c == 0xCD) return '-';
  if (c >= 0xB4 && c <= 0xDA) return '+';
  if (c == 0 || c == 0xFF) return ' ';
  return '?';
}

class TerminalConsole final : public ScreenConsole {
 public:
  TerminalConsole(int fd, FILE* in, FILE* out, SCREEN* scr) : fd_(fd), in_(in), out_(out), scr_(scr) {
    set_term(scr_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    // Off asks xterm to send Alt as an ESC prefix (its 8-bit input would
    // make Alt-S a UTF-8 letter); the Linux console may still set bit 7, as
    // its keyboard mode tells.
    meta(stdscr, FALSE);
    int kb_meta = 0;
    if (ioctl(fd_, KDGKBMETA, &kb_meta) == 0 && kb_meta == K_METABIT) decoder_.SetMetaBit(true);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    SetUpColours();
    ReadTerminalSize();
    erase();
    screen().MarkAllDirty();
    Present();
  }

  ~TerminalConsole() override {
    set_term(scr_);
    // A screen already given back must not be ended twice: the second endwin
    // would move the cursor back to where the program started, over whatever
    // was written since.
    if (!released_) {
      endwin();
      LeaveScreenText();
    }
    delscreen(scr_);
    std::fclose(out_);
    std::fclose(in_);
  }

  bool IsColorDisplay() const override { return colour_ != Colour::kNone; }

 protected:
  void Present() override {
    if (released_) return;
    set_term(scr_);
    if (ReadTerminalSize()) {
      resize_term(term_rows_, term_cols_);
      clearok(curscr, TRUE);
      screen().MarkAllDirty();
    }
    const auto dirty = screen().TakeDirtyRows();
    const int rows = std::min(screen().rows(), term_rows_);
    const int cols = std::min(kScreenColumns, term_cols_);
    for (int r = 1; r <= rows; ++r) {
      if (!dirty.test(r - 1)) continue;
      for (int c = 1; c <= cols; ++c) DrawCell(r, c, screen().At(r, c));
    }
    screen().TakeCursorChanged();
    const int cx = screen().cursor_x(), cy = screen().cursor_y();
    const bool cursor_on_terminal = cx <= term_cols_ && cy <= term_rows_;
    curs_set(screen().cursor_hidden() || !cursor_on_terminal ? 0 : 1);
    if (cursor_on_terminal) wmove(stdscr, cy - 1, cx - 1);
    wnoutrefresh(stdscr);
    doupdate();
  }

  bool PollKeys(bool wait) override {
    for (;;) {
      if (gone_) return HasQueuedKeys();
      ReadAvailable();
      if (HasQueuedKeys() || !wait) return HasQueuedKeys() || !gone_;
      // The visit is ending (a hang-up signal): no key is worth waiting for.
      if (HangUpSignalled()) return false;
      const WaitSource src{fd_, {}};
      if (CurrentClock().WaitReadable(std::span<const WaitSource>(&src, 1), -1) != WaitResult::kReady) {
        return false;  // a clock that cannot wait for a descriptor
      }
    }
  }

  int KeyFd() const override { return fd_; }
  int TerminalFd() const override { return fd_; }
  void Bell() override { Beep(); }
  void SpeakerOn(int hz) override { Beep(); }
  int Font8x8Rows() const override { return term_rows_ >= kMaxScreenRows ? kMaxScreenRows : 0; }

  void OnRelease() override {
    if (released_) return;
    set_term(scr_);
    endwin();
    released_ = true;
  }

  void OnReInit() override {
    set_term(scr_);
    if (released_) {
      reset_prog_mode();
      meta(stdscr, FALSE);  // a program run meanwhile may have turned xterm's 8-bit Alt on
      released_ = false;
    }
    ReadTerminalSize();
    resize_term(term_rows_, term_cols_);
    erase();
    clearok(curscr, TRUE);
  }

 private:
  enum class Colour { kNone, k8, k16 };

  // The curses screen lives on the terminal's alternate screen, which goes
  // away with it. A DOS program's last screen stays where it was, and the
  // last words a door writes before it ends (a help hint, a fatal error) are
  // on it: so its text is written out on the normal screen, without colours,
  // down to the last row that holds anything.
  void LeaveScreenText() {
    int last = 0;
    for (int r = 1; r <= screen().rows(); ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        const unsigned char ch = screen().At(r, c).ch;
        if (ch != ' ' && ch != 0) last = r;
      }
    }
    std::string text;
    for (int r = 1; r <= last; ++r) {
      std::string row;
      for (int c = 1; c <= kScreenColumns; ++c) {
        const unsigned char ch = screen().At(r, c).ch;
        if (!utf8_) {
          row += static_cast<char>(AsciiGlyph(ch));
          continue;
        }
        const char32_t u = ch == 0 ? U' ' : Cp437ToUnicode(ch);  // the glyph, control codes included
        if (u < 0x80) {
          row += static_cast<char>(u);
        } else if (u < 0x800) {
          row += static_cast<char>(0xC0 | (u >> 6));
          row += static_cast<char>(0x80 | (u & 0x3F));
        } else {
          row += static_cast<char>(0xE0 | (u >> 12));
          row += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          row += static_cast<char>(0x80 | (u & 0x3F));
        }
      }
      while (!row.empty() && row.back() == ' ') row.pop_back();
      text += row + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
  }

  void Beep() {
    if (released_) return;
    set_term(scr_);
    beep();
  }

  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 8 * 16) {
      colour_ = Colour::k16;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          init_pair(static_cast<short>(1 + bg * 16 + fg), static_cast<short>(kPcToCurses[fg & 7] + (fg & 8)),
                    kPcToCurses[bg]);
        }
      }
      return;
    }
    colour_ = Colour::k8;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        const int pair = 1 + bg * 8 + fg;
        if (pair < COLOR_PAIRS) init_pair(static_cast<short>(pair), kPcToCurses[fg], kPcToCurses[bg]);
      }
    }
  }

  void DrawCell(int row, int col, Cell cell) {
    const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
    attr_t a = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (colour_) {
      case Colour::k16:
        pair = static_cast<short>(1 + bg * 16 + fg);
        break;
      case Colour::k8: {
        int p = 1 + bg * 8 + (fg & 7);
        // Terminals with 64 pairs lack the last one (light grey on light
        // grey, which shows no text anyway): fall back to black on that colour.
        if (p >= COLOR_PAIRS) p = 1 + bg * 8;
        pair = static_cast<short>(p);
        if (fg & 8) a |= A_BOLD;
        break;
      }
      case Colour::kNone:
        if (fg & 8) a |= A_BOLD;
        if (bg != 0) a |= A_REVERSE;
        break;
    }
    wchar_t wch[2] = {utf8_ ? static_cast<wchar_t>(Cp437ToUnicode(cell.ch)) : AsciiGlyph(cell.ch), 0};
    if (wch[0] == 0) wch[0] = L' ';
    cchar_t cc;
    setcchar(&cc, wch, a, pair, nullptr);
    mvwadd_wch(stdscr, row - 1, col - 1, &cc);
  }

  // True when the terminal's size changed since the last look.
  bool ReadTerminalSize() {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
      ws.ws_row = static_cast<unsigned short>(LINES > 0 ? LINES : kNormalRows);
      ws.ws_col = static_cast<unsigned short>(COLS > 0 ? COLS : kScreenColumns);
    }
    const bool changed = ws.ws_row != term_rows_ || ws.ws_col != term_cols_;
    term_rows_ = ws.ws_row;
    term_cols_ = ws.ws_col;
    return changed;
  }

  // Reads what the terminal has sent, without waiting except for the rest of
  // a sequence already begun.
  void ReadAvailable() {
    std::vector<KeyWord> keys;
    for (;;) {
      const bool pending = decoder_.Pending();
      pollfd p{fd_, POLLIN, 0};
      const int n = poll(&p, 1, pending ? kEscDelayMs : 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) {
        if (pending) decoder_.Flush(keys);
        break;
      }
      unsigned char buf[256];
      const ssize_t got = read(fd_, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {  // the terminal hung up
        decoder_.Flush(keys);
        gone_ = true;
        break;
      }
      decoder_.Feed(std::span<const unsigned char>(buf, static_cast<std::size_t>(got)), keys);
    }
    for (const KeyWord k : keys) QueueKey(k);
  }

  int fd_;
  FILE* in_;
  FILE* out_;
  SCREEN* scr_;
  KeyDecoder decoder_;
  Colour colour_ = Colour::kNone;
  bool utf8_ = false;
  bool released_ = false;
  bool gone_ = false;
  int term_rows_ = 0, term_cols_ = 0;
};

}  // namespace

std::unique_ptr<Console> OpenTerminalConsole() {
  const char* term = getenv("TERM");
  if (term == nullptr || *term == 0) return nullptr;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const int out_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* in = fdopen(fd, "r");
  FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
  if (in == nullptr || out == nullptr) {
    if (in != nullptr)
      std::fclose(in);
    else
      close(fd);
    if (out != nullptr)
      std::fclose(out);
    else if (out_fd >= 0)
      close(out_fd);
    return nullptr;
  }
  // Wide characters need the user's character set; only LC_CTYPE is taken so
  // number formatting elsewhere stays that of the C locale.
  setlocale(LC_CTYPE, "");
  SCREEN* scr = newterm(nullptr, out, in);
  if (scr == nullptr) {
    std::fclose(out);
    std::fclose(in);
    return nullptr;
  }
  return std::make_unique<TerminalConsole>(fd, in, out, scr);
}

}  // namespace qv::platform
