// The local line editor: one field on the console, edited with keys from
// ReadKeyWord. It touches only the prompt and field cells and leaves the
// cursor as it found it.
#include <algorithm>

#include "platform/console.h"

namespace qv::platform {
namespace {

bool IsWordChar(char c) { return c != ' '; }

// First crosses the spaces left of pos, then the word before them. In "copy all", 8 goes to 5, and
// 5 goes to 0.
std::size_t PreviousWordStart(const std::string& s, std::size_t pos) {
  while (pos > 0 && !IsWordChar(s[pos - 1])) --pos;
  while (pos > 0 && IsWordChar(s[pos - 1])) --pos;
  return pos;
}

// Leaves the current word, then the spaces after it: in "copy all", 1 goes to 5. Without a further
// word it ends at s.size().
std::size_t NextWordStart(const std::string& s, std::size_t pos) {
  while (pos < s.size() && IsWordChar(s[pos])) ++pos;
  while (pos < s.size() && !IsWordChar(s[pos])) ++pos;
  return pos;
}

// Only ASCII a to z are raised; other characters pass unchanged.
char Entered(unsigned char c, bool upper_case) {
  if (upper_case && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  return static_cast<char>(c);
}

}  // namespace

ReadStringResult Console::ReadString(std::string_view prompt, int row, int col, int max_len,
                                     std::string_view initial, const ReadStringOptions& options) {
  ReadStringResult result;
  const int field_col = col + static_cast<int>(prompt.size());
  // The field ends at the right screen edge at the latest. A 6-character prompt at column 10 puts
  // the field at 16, leaving at most 65 cells.
  const int width = std::min(max_len, kScreenColumns - field_col + 1);
  std::string& text = result.text;
  // A negative width must become 0 here, since as a size_t it would be huge and let the whole
  // initial text in.
  for (const char c : initial.substr(0, static_cast<std::size_t>(std::max(width, 0)))) {
    text.push_back(Entered(static_cast<unsigned char>(c), options.upper_case));
  }
  if (row < 1 || row > ScreenRows() || col < 1 || width < 1) {
    result.escaped = true;  // no field fits there: nothing can be entered
    return result;
  }

  const int saved_x = WhereXAbs(), saved_y = WhereYAbs();
  const bool was_hidden = CursorHidden();
  FastWrite(prompt, row, col, options.prompt_attr);
  NormalCursor();

  // Editing starts behind the initial text. pos is an insertion point from 0 to text.size(), both
  // included.
  std::size_t pos = text.size();
  for (;;) {
    std::string shown = options.hidden ? std::string(text.size(), '*') : text;
    // Padding to the full width also wipes characters left on the screen by a deletion.
    shown.resize(static_cast<std::size_t>(width), ' ');
    FastWrite(shown, row, field_col, options.field_attr);
    // In a full field pos equals width, one cell past the end, so the cursor rests on the last
    // cell.
    GotoXYAbs(field_col + std::min(static_cast<int>(pos), width - 1), row);

    const KeyWord k = ReadKeyWord();
    if (k == kNoKey || k == kKeyEsc) {
      // The text edited so far stays in the result; the caller tells the cases apart by this flag.
      result.escaped = true;
      break;
    }
    if (k == kKeyEnter) break;
    switch (k) {
      case kKeyBackspace:
        if (pos > 0) text.erase(--pos, 1);
        // Continues the outer loop, which redraws the field before the next key.
        continue;
      case kKeyDel:
        if (pos < text.size()) text.erase(pos, 1);
        continue;
      case kKeyLeft:
        if (pos > 0) --pos;
        continue;
      case kKeyRight:
        if (pos < text.size()) ++pos;
        continue;
      case kKeyHome:
        pos = 0;
        continue;
      case kKeyEnd:
        pos = text.size();
        continue;
      case kKeyCtrlLeft:
        pos = PreviousWordStart(text, pos);
        continue;
      case kKeyCtrlRight:
        pos = NextWordStart(text, pos);
        continue;
      default:
        break;
    }
    const unsigned char c = KeyChar(k);
    // Control codes and DEL are not entered, and a full field ignores further characters.
    if (c >= 0x20 && c != 0x7F && text.size() < static_cast<std::size_t>(width)) {
      text.insert(pos++, 1, Entered(c, options.upper_case));
    }
  }
  GotoXYAbs(saved_x, saved_y);
  // NormalCursor made the cursor visible for editing, so a hidden one has to be hidden again.
  if (was_hidden) HiddenCursor();
  return result;
}

}  // namespace qv::platform
