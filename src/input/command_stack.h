// The command stack: the caller's type-ahead. A line typed at a stacking
// prompt is split into words that answer the prompts that follow without
// asking again; what is left at the end of the door goes back to the BBS in
// the hand-off file, and comes from there at start-up.
//
// Invariants: 0 <= CommandPtr <= CommandMax; entry CommandPtr is the top
// (the next answer); entries above CommandPtr are empty after every
// operation but PopCommandStack, which leaves the popped text behind.
//
// Must never: hold a word longer than 20 characters or more than 30 words.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pstring.h"

namespace qv {

inline constexpr int CommandMax = 30;
inline constexpr std::size_t CommandLen = 20;
// ExtractCommandStack's result fits one string.
inline constexpr std::size_t MaxExtractedCommands = 255;

struct CommandStackState {
  // Entry n (1..CommandMax) is CommandTable[n - 1].
  std::array<PString<CommandLen>, CommandMax> CommandTable{};
  std::uint8_t CommandPtr = 0;

  void Reset() { *this = CommandStackState{}; }
};

bool StackEmpty();
void EmptyCommandStack();
// The top entry, removed; the empty string when the stack is empty.
std::string PopCommandStack();
// The top entry, left on the stack; the empty string when it is empty.
std::string PeekCommandStack();
// Empties the stack, then stacks the words of S (separated by runs of
// Delimiters), at most CommandMax of them, each cut to CommandLen, the first
// word on top.
void ParseCommandStack(std::string_view S);
// Pops every entry and joins them in pop order, each followed by a blank;
// at most MaxExtractedCommands characters. The stack is empty afterwards.
std::string ExtractCommandStack();

}  // namespace qv
