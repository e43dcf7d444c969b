// The values the @-variables show or use that belong to modules this one
// does not call directly: the modem's connect and caller-id texts, the
// prompted reads and the display files (which sit above the output path).
// Each is read through one hook; start-up binds them to their owners.
//
// An unbound hook gives the value of program start (empty text, no action).
// Three hooks start bound to their owners, so tests can put texts of their
// own in: GetText to the prompt file, UserSec to the caller's loaded
// security profile, and PartName to the framework's name-casing rule.
//
// Must never: hold the values themselves; the owners keep them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// The download limits of the caller's security profile (UserSec).
struct TSecLimits {
  std::uint16_t MaxDK = 0;  // kilobytes a day
  std::uint16_t MaxDL = 0;  // files a day
  std::uint8_t MaxRatio = 0;
};

struct DisplaySources {
  // The text of a language prompt: the prompt file's GetText.
  std::function<std::string(std::uint16_t PromptID)> GetText;
  // The modem's connect text and the caller-id text.
  std::function<std::string()> ConnectString;
  std::function<std::string()> CallerIdString;
  // The prompted reads: the text of the open yes/no question's default
  // (YNDefString), and the wait for Enter (QvContinue).
  std::function<std::string()> YNDefString;
  std::function<void()> QvContinue;
  // The caller's security profile (all zero while none is loaded).
  std::function<TSecLimits()> UserSec;
  // The display files: whether @LOGOFF@ may act (AllowAtLogoff), and the
  // paging-back switch @NOPREV@ turns off (AllowPrevious := false).
  std::function<bool()> AllowAtLogoff;
  std::function<void()> DisallowPrevious;
  // The first (FirstPart) or remaining part of a name, re-cased.
  std::function<std::string(std::string_view Name, bool FirstPart)> PartName;

  DisplaySources();
};

// The one set of sources; not part of any state, so a reset leaves it bound.
DisplaySources& DisplaySourceHooks();

// The limits of the profile loaded for the caller.
TSecLimits LoadedSecLimits();

}  // namespace qv
