/*
 * Filters display text one line at a time: the caller's block state carries over between calls, so
 * lines must come in file order. The key functions pack that state into a string and rebuild it.
 */
#include "input/display_files_conditions.h"

namespace qv {

namespace {

constexpr std::string_view kIfSec = "@IFSEC=";
constexpr std::string_view kElse = "@ELSE@";
constexpr std::string_view kEndIf = "@ENDIF@";
// The closing "@" of @IFSEC= may stand at positions 8 to 19 (1-based).
constexpr std::size_t kFirstClose = 7;
constexpr std::size_t kLastClose = 18;

bool StartsWith(std::string_view line, std::string_view directive) {
  return line.substr(0, directive.size()) == directive;
}

}  // namespace

bool OkToDisplay(std::string_view Line, std::string_view UserSecLevel, TIfSecBlock& Block) {
  if (Block.Level == 0) {
    if (!StartsWith(Line, kIfSec)) return true;
    const std::size_t close = Line.find('@', kFirstClose);
    if (close != std::string_view::npos && close <= kLastClose) {
      Block.Level = 1;
      Block.ElseState = false;
      // In "@IFSEC=SYSOP@" the closing "@" is at index 12, so the name is the 5 characters from
      // index 7.
      Block.SecLevel = std::string(Line.substr(kFirstClose, close - kFirstClose).substr(0, MaxIfSecName));
    }
    return false;
  }
  if (StartsWith(Line, kEndIf)) {
    Block = TIfSecBlock{};
    return false;
  }
  if (!Block.ElseState && StartsWith(Line, kElse)) {
    Block.ElseState = true;
    return false;
  }
  // Works as an exclusive or: a matching caller gets true before @ELSE@ and false after it, anyone
  // else the reverse.
  return (UserSecLevel == Block.SecLevel) != Block.ElseState;
}

std::string IfSecBlockKey(const TIfSecBlock& Block) {
  if (Block.Level == 0) return {};
  return (Block.ElseState ? "E" : "I") + Block.SecLevel.substr(0, MaxIfSecName);
}

TIfSecBlock IfSecBlockFromKey(std::string_view Key) {
  TIfSecBlock b;
  if (Key.empty() || (Key[0] != 'I' && Key[0] != 'E')) return b;
  b.Level = 1;
  b.ElseState = Key[0] == 'E';
  // A key of one letter gives an empty name, since substr accepts a start equal to the size.
  b.SecLevel = std::string(Key.substr(1, MaxIfSecName));
  return b;
}

}  // namespace qv
