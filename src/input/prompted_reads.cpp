/*
 * Gets an answer in two stages: the command stack is tried first, and only when it yields nothing
 * is the caller prompted through the field editor. The yes/no question and the pause for Enter are
 * built on ReadCharacter, and ReadWord on ReadLong, so the rules for refusals and lost callers sit
 * in those two loops. ReadStackString feeds what was typed back into the stack, which is how one
 * line can serve several prompts. Both loops test Online, since they would otherwise go on asking
 * a caller who has left.
 */
#include "input/prompted_reads.h"

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "input/command_stack.h"
#include "output/caller_formats.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/prompt_numbers.h"
#include "output/display_services.h"
#include "platform/numbers.h"
#include "platform/strings.h"
#include "records/visit_state.h"
#include "input/input_state.h"

namespace qv {

namespace {

bool HotKeyMode() { return uFlagSet(ufHotKey) && !Input().PromptRead.RipLogon; }

// A refused answer: the language's complaint on a line of its own.
void Complain(std::uint16_t prompt) {
  WriteLn(Out().Stream.Output);
  WriteLnPrompt(prompt);
  WriteLn(Out().Stream.Output);
}

char Upper(char c) { return platform::Upcase(c); }

// The first character of the stacked answer, upper-cased; 0 when there is
// none.
char StackedFirstUpper() {
  const std::string top = PeekCommandStack();
  return top.empty() ? 0 : Upper(top[0]);
}

}  // namespace

void EditString(std::string_view Prompt, std::string_view Picture, std::uint16_t Options, std::string& S,
                std::size_t SMax) {
  EditStringPrim(Prompt, Picture, Options, AnyCharSet, S, SMax);
}

void ReadStackString(std::string_view Prompt, std::uint16_t Options, std::string& S, std::size_t SMax) {
  EmptyCommandStack();
  S.clear();
  // Display limits survive only when the incoming options hold efHotKey, so this test must come
  // before the next line clears that bit.
  if ((Options & efHotKey) == 0) Options &= static_cast<std::uint16_t>(~efDisplayLimits);
  Options &= static_cast<std::uint16_t>(~efHotKey);
  Options |= efStackCommands | efForceUpper;
  std::string line;
  EditStringPrim(Prompt, StackLinePicture, Options, AnyCharSet, line);
  ParseCommandStack(line);
  if (!StackEmpty()) S = PopCommandStack().substr(0, SMax);
}

void ReadStringCustom(std::string_view Prompt, std::uint8_t MaxLen, std::uint16_t Options,
                      const CharSet& ValidChars, std::string& S, std::size_t SMax) {
  // A stacked word is cut to SMax only; MaxLen and ValidChars shape the field that is typed below.
  if (!StackEmpty()) {
    S = PopCommandStack().substr(0, SMax);
    return;
  }
  EditStringPrim(Prompt, std::string(MaxLen, 'R'), Options, ValidChars, S, SMax);
}

void ReadString(std::string_view Prompt, std::uint8_t MaxLen, std::uint16_t Options, std::string& S,
                std::size_t SMax) {
  ReadStringCustom(Prompt, MaxLen, Options, AnyCharSet, S, SMax);
}

// Only the first character is tested, in the case it was stacked in. An accepted answer stays on
// the stack, and the caller of this routine must pop it.
bool ValidateCharacter(const CharSet& ValidChars) {
  const std::string top = PeekCommandStack();
  if (!top.empty() && platform::InCharSet(ValidChars, top[0])) return true;
  EmptyCommandStack();
  return false;
}

void ReadCharacter(std::string_view Prompt, std::uint16_t Options, const CharSet& ValidChars, char& Ch) {
  if (ValidateCharacter(ValidChars)) {
    // Indexing [0] relies on ValidateCharacter having refused an empty answer.
    Ch = PopCommandStack()[0];
    return;
  }
  const bool hot = HotKeyMode();
  // Both cases use a one-character field instead of ReadStackString; efNoStackCommands alone does
  // not turn on efHotKey. The field starts out holding the default from Ch.
  if (hot || (Options & efNoStackCommands) != 0) {
    if (hot) Options |= efHotKey;
    std::string field(1, Ch);
    EditStringPrim(Prompt, "R", Options, ValidChars, field);
    // A trimmed blank field is the blank it held.
    Ch = field.empty() ? ' ' : field[0];
    return;
  }
  for (;;) {
    std::string answer;
    // One character of the first word is kept: "y n" gives 'Y' here, and the second word waits for
    // the next prompt.
    ReadStackString(Prompt, Options, answer, 1);
    if (answer.empty()) return;  // Enter alone, or the caller gone: the default stands
    if (platform::InCharSet(ValidChars, answer[0]) || (Options & efAllowBadChars) != 0) {
      Ch = answer[0];
      return;
    }
    // A refused character is never taken, not even from a caller who is
    // gone by now.
    if (!Online()) return;
    Complain(tfDefWrongEntry);
  }
}

void QvContinue() {
  // Without this test ReadCharacter would empty the stack, because a waiting answer that does not
  // begin with a blank fails its check.
  if (!StackEmpty()) return;
  WriteLn(Out().Stream.Output);
  // The blank is both the default and the only valid character, so Enter alone ends the pause; the
  // result is not used.
  char ch = ' ';
  ReadCharacter(PromptText(tfEnterToContinue), DefEditNoLimit, platform::MakeCharSet(" "), ch);
  WriteLn(Out().Stream.Output);
}

void SendAndWait(std::string_view S) {
  WriteLn(Out().Stream.Output, S);
  QvContinue();
}

void SendAndWaitNovice(std::string_view S) {
  WriteLn(Out().Stream.Output, S);
  if (Visit().User.Xpert == elNovice || Input().PromptRead.RipLogon) QvContinue();
}

bool ValidateYesNo() {
  const TLangDesc& lang = Visit().LangInfo;
  const char first = StackedFirstUpper();
  // The test for 0 comes first so that an empty stack cannot match a language letter that is
  // itself 0.
  if (first != 0 && (first == Upper(lang.YesChar) || first == Upper(lang.NoChar))) return true;
  EmptyCommandStack();
  return false;
}

bool ReadYesNoCustom(std::string_view Prompt, std::uint16_t Options, bool Default) {
  const TLangDesc& lang = Visit().LangInfo;
  if (ValidateYesNo()) {
    // StackedFirstUpper only peeks, so the answer is judged before the pop; afterwards the next
    // stacked word would be judged instead.
    const bool yes = StackedFirstUpper() == Upper(lang.YesChar);
    PopCommandStack();
    return yes;
  }
  PromptReadState& state = Input().PromptRead;
  char ch = Default ? lang.YesChar : lang.NoChar;
  // Has to be in place before ReadCharacter shows the prompt, and is cleared as soon as the answer
  // is in.
  state.YNDefString = PromptText(Default ? tfDefYesNoPrompt : tfDefNoYesPrompt).substr(0, MaxYNDefString);
  // Both cases of each answer letter: a line is upper-cased as typed, and a
  // language may keep its letters in lower case.
  CharSet valid;
  for (char c : {lang.YesChar, lang.NoChar, Upper(lang.YesChar), Upper(lang.NoChar)}) {
    valid.set(static_cast<unsigned char>(c));
  }
  // The failed ValidateYesNo has emptied the stack, so this call goes on to ask the caller.
  ReadCharacter(Prompt, Options, valid, ch);
  state.YNDefString.clear();
  return Upper(ch) == Upper(lang.YesChar);
}

bool ReadYesNo(std::string_view Prompt, bool Default) { return ReadYesNoCustom(Prompt, DefEdit, Default); }

bool ValidateReadLong(std::uint8_t MaxLen, std::int32_t Min, std::int32_t Max, std::int32_t& Value) {
  if (StackEmpty()) return false;
  const std::string top = PeekCommandStack();
  std::int32_t v = 0;
  // The number is parsed into a local, so a refusal leaves Value untouched. With MaxLen 2, "250"
  // is refused by its length, whatever Max is.
  if (top.size() <= MaxLen && platform::Str2Long(top, v) && v >= Min && v <= Max) {
    Value = v;
    PopCommandStack();
    return true;
  }
  EmptyCommandStack();
  return false;
}

bool ReadLong(std::string_view Prompt, std::uint8_t MaxLen, std::int32_t Min, std::int32_t Max,
              std::int32_t& Result) {
  if (ValidateReadLong(MaxLen, Min, Max, Result)) return true;
  for (;;) {
    std::string entry;
    if (HotKeyMode()) {
      EditString(Prompt, std::string(MaxLen, '9'), DefEdit, entry);
    } else {
      ReadStackString(Prompt, DefEdit, entry);
    }
    // Tested before the empty entry: a caller who is gone also leaves entry empty, and would
    // otherwise be reported as false, the sign for Enter alone.
    if (!Online()) return true;
    if (entry.empty()) return false;
    // Result takes only a number in range, so a caller who leaves after a
    // refused entry does not hand it back as an answer.
    std::int32_t v = 0;
    // With Min 1 and Max 50, "75" draws the complaint and the question again, then "12" sets
    // Result to 12.
    if (platform::Str2Long(entry, v) && v >= Min && v <= Max) {
      Result = v;
      return true;
    }
    Complain(tfNumOutOfRange);
  }
}

bool ReadWord(std::string_view Prompt, std::uint8_t MaxLen, std::uint16_t Min, std::uint16_t Max,
              std::uint16_t& Result) {
  // Starting from Result hands the old value back when ReadLong returns true for a caller who is
  // gone. The cast loses nothing, as Min and Max are themselves 16-bit.
  std::int32_t wide = Result;
  if (!ReadLong(Prompt, MaxLen, Min, Max, wide)) return false;
  Result = static_cast<std::uint16_t>(wide);
  return true;
}

}  // namespace qv
