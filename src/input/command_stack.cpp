#include "input/command_stack.h"

#include <algorithm>

#include "input/char_sets.h"
#include "platform/strings.h"
#include "input/input_state.h"

namespace qv {

bool StackEmpty() { return Input().Commands.CommandPtr == 0; }

void EmptyCommandStack() { Input().Commands.Reset(); }

std::string PopCommandStack() {
  CommandStackState& s = Input().Commands;
  if (s.CommandPtr == 0) return {};
  // A damaged count (only the hand-off path could make one) is read as full.
  if (s.CommandPtr > CommandMax) s.CommandPtr = CommandMax;
  return s.CommandTable[--s.CommandPtr].str();
}

std::string PeekCommandStack() {
  const CommandStackState& s = Input().Commands;
  if (s.CommandPtr == 0) return {};
  return s.CommandTable[std::min<int>(s.CommandPtr, CommandMax) - 1].str();
}

void ParseCommandStack(std::string_view S) {
  EmptyCommandStack();
  CommandStackState& s = Input().Commands;
  const int kept = static_cast<int>(std::min<std::size_t>(platform::WordCount(S, Delimiters), CommandMax));
  // Entry 1 gets the last kept word, entry `kept` (the top) the first.
  for (int word = 1; word <= kept; ++word) {
    s.CommandTable[kept - word] = platform::ExtractWord(word, S, Delimiters);
  }
  s.CommandPtr = static_cast<std::uint8_t>(kept);
}

std::string ExtractCommandStack() {
  std::string out;
  while (!StackEmpty()) {
    out += PopCommandStack();
    out += ' ';
  }
  if (out.size() > MaxExtractedCommands) out.resize(MaxExtractedCommands);
  EmptyCommandStack();
  return out;
}

}  // namespace qv
