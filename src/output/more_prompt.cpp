/*
 * Shows a prompt, waits for one accepted key and turns it into display state. WaitForAnswer polls
 * the keyboard and the caller and returns only C, N or S; PlainMorePrompt erases the prompt and
 * records the answer. AllowStop is read once, so the prompt shown and the keys accepted agree.
 */
#include "output/more_prompt.h"

#include <string>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "output/at_str_length.h"
#include "output/caller_formats.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "output/prompt_numbers.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/strings.h"

namespace qv {

namespace {

constexpr std::int64_t kInactivityLimit_ms = 300 * 1000;
constexpr std::int32_t kPollInterval_ms = 55;  // one timer tick

char WaitForAnswer(bool allow_stop) {
  platform::Clock& clock = platform::CurrentClock();
  platform::Console& console = platform::CurrentConsole();
  const std::int64_t deadline_ms = clock.MonotonicMs() + kInactivityLimit_ms;
  while (Online()) {
    char ch;
    if (console.KeyPressed()) {
      ch = static_cast<char>(platform::KeyChar(console.ReadKeyWord()));
    } else if (CommPressed()) {
      ch = CharIn();
    } else {
      // Looked at only when no key is waiting. The deadline is fixed at the start, so keys that
      // are not accepted do not extend it.
      if (clock.MonotonicMs() >= deadline_ms) break;
      const platform::WaitSource sources[] = {console.KeyWaitSource()};
      clock.WaitReadable(sources, kPollInterval_ms);
      continue;
    }
    ch = platform::Upcase(ch);
    if (ch == '\r') return 'C';
    if (ch == 'C' || ch == 'N' || (ch == 'S' && allow_stop)) return ch;
  }
  return 'C';
}

}  // namespace

void PlainMorePrompt() {
  DisplayState& d = Out().Display;
  const bool allow_stop = d.AllowStop;
  const std::string prompt = PromptText(allow_stop ? tfMorePrompt1 : tfMorePrompt2);
  Write(Out().Stream.Output, prompt);
  const char answer = WaitForAnswer(allow_stop);
  // Reading an answer starts a new page.
  ResetPage();
  if (d.AnsiEnable) {
    Write(Out().Stream.Output, "\r\x1b[K\r");
  } else {
    // The prompt, the one-character field and its two markers.
    Write(Out().Stream.Output, "\r" + std::string(AtStrLength(prompt) + 1u + 2u, ' ') + "\r");
  }
  // ResetPage clears TempNonStop and DisplayStopped, so the answer is stored after it.
  if (answer == 'N') {
    d.TempNonStop = true;
  } else if (answer == 'S') {
    // With gfMsgReadPrompt set, CharStoppedOn alone records the stop.
    d.CharStoppedOn = ' ';
    if (!gfFlagSet(gfMsgReadPrompt)) d.DisplayStopped = true;
  }
}

}  // namespace qv
