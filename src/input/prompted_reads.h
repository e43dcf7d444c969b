// Module prompts_read.
// The prompted reads the rest of the door calls: a string, a stacked line,
// one character, yes or no, a number, and the pause for Enter. Each first
// tries to answer itself from the command stack, so that a caller who typed
// several answers in one line is not asked again; a stacked answer that does
// not fit the question empties the whole stack and the question is asked.
//
// A hot-key caller (ufHotKey, not a RIP log-on) answers one-character
// questions with a single key; any other caller types a short line whose
// further words stay stacked for the prompts that follow.
//
// None has a timeout of its own: the key reader's limits end the visit, and
// a caller who is gone makes every read return at once with what it holds
// (see each routine). Callers test Online before acting on an answer.
//
// Must never: take a stacked answer that does not fit without emptying the
// stack, or hand back more characters than the caller's variable holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/char_sets.h"
#include "input/field_editor.h"
#include "platform/pstring.h"

namespace qv {

inline constexpr std::size_t MaxYNDefString = 40;
// Picture of a stacking line: at most 20 characters, all accepted.
inline constexpr std::string_view StackLinePicture = "XXXXXXXXXXXXXXXXXXXX";

struct PromptReadState {
  // The default-answer text while a yes/no question is open (@YNDEF@);
  // empty otherwise.
  std::string YNDefString;
  // The caller logged on with RIP graphics (set by start-up from the
  // hand-off): hot keys are then off and the caller never counts as expert.
  bool RipLogon = false;

  void Reset() { *this = PromptReadState{}; }
};

// The field editor with every character allowed by R.
void EditString(std::string_view Prompt, std::string_view Picture, std::uint16_t Options, std::string& S,
                std::size_t SMax = MaxStringLen);
// A line of up to 20 upper-cased characters split into the command stack;
// S gets its first word (empty for an empty line or a caller gone).
void ReadStackString(std::string_view Prompt, std::uint16_t Options, std::string& S,
                     std::size_t SMax = MaxStringLen);
// A stacked answer (cut to SMax, nothing shown), or S edited in a field of
// MaxLen characters from ValidChars.
void ReadStringCustom(std::string_view Prompt, std::uint8_t MaxLen, std::uint16_t Options,
                      const CharSet& ValidChars, std::string& S, std::size_t SMax = MaxStringLen);
void ReadString(std::string_view Prompt, std::uint8_t MaxLen, std::uint16_t Options, std::string& S,
                std::size_t SMax = MaxStringLen);

template <std::size_t N>
void ReadStringCustom(std::string_view Prompt, std::uint8_t MaxLen, std::uint16_t Options,
                      const CharSet& ValidChars, PString<N>& S) {
  std::string s = S.str();
  ReadStringCustom(Prompt, MaxLen, Options, ValidChars, s, N);
  S = s;
}
template <std::size_t N>
void ReadString(std::string_view Prompt, std::uint8_t MaxLen, std::uint16_t Options, PString<N>& S) {
  ReadStringCustom(Prompt, MaxLen, Options, AnyCharSet, S);
}

// True when the stacked answer starts with a character of ValidChars;
// otherwise the stack is emptied.
bool ValidateCharacter(const CharSet& ValidChars);
// One character from ValidChars; Ch holds the default on entry and keeps it
// when the caller only presses Enter or is gone.
void ReadCharacter(std::string_view Prompt, std::uint16_t Options, const CharSet& ValidChars, char& Ch);
// The pause for Enter, only when no stacked answers wait.
void QvContinue();
// S (with @-codes) and a line end, then the pause; the Novice form pauses
// only for a caller who is not experienced.
void SendAndWait(std::string_view S);
void SendAndWaitNovice(std::string_view S);

bool ValidateYesNo();
// Yes (true) or no; Default when the caller only presses Enter or is gone.
bool ReadYesNoCustom(std::string_view Prompt, std::uint16_t Options, bool Default);
bool ReadYesNo(std::string_view Prompt, bool Default);

// The stacked answer as a number of at most MaxLen characters within
// Min..Max; otherwise the stack is emptied.
bool ValidateReadLong(std::uint8_t MaxLen, std::int32_t Min, std::int32_t Max, std::int32_t& Value);
// A number within Min..Max. False for an empty answer; an entry that is not
// a number or out of range is refused and asked again. A caller gone gives
// true with Result unchanged.
bool ReadLong(std::string_view Prompt, std::uint8_t MaxLen, std::int32_t Min, std::int32_t Max,
              std::int32_t& Result);
bool ReadWord(std::string_view Prompt, std::uint8_t MaxLen, std::uint16_t Min, std::uint16_t Max,
              std::uint16_t& Result);

}  // namespace qv
