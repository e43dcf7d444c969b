// The values the @-variables, the goodbye and the more prompt show or use
// that belong to modules of their own: the hand-off globals, the caller's
// security profile, the prompted reads and the display files. Each is read
// through one hook, so this module never needs to know where its owner
// keeps it; start-up binds the hooks to their owners.
//
// An unbound hook gives the value of program start (zero, empty text, no
// action). Two hooks start bound: GetText to the prompt file (tests give
// their own texts), and PartName to the framework's name-casing rule.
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
  // The hand-off globals: banked minutes, connect speed (bit/s), the modem's
  // connect text and the caller-id text.
  std::function<std::uint16_t()> BankedTime;
  std::function<std::int32_t()> ConnectRate;
  std::function<std::string()> ConnectString;
  std::function<std::string()> CallerIdString;
  // The prompted reads: the text of the open yes/no question's default
  // (YNDefString), and the wait for Enter (QvContinue).
  std::function<std::string()> YNDefString;
  std::function<void()> QvContinue;
  // The caller's security profile.
  std::function<TSecLimits()> UserSec;
  // The display files: whether @LOGOFF@ may act (AllowAtLogoff), and the
  // paging-back switch @NOPREV@ turns off (AllowPrevious := false).
  std::function<bool()> AllowAtLogoff;
  std::function<void()> DisallowPrevious;
  // The first (FirstPart) or remaining part of a name, re-cased.
  std::function<std::string(std::string_view Name, bool FirstPart)> PartName;

  DisplaySources();
};

// The name-casing rule: without a blank the name unchanged; otherwise the
// part before (FirstPart) or after the first blank with its first letter and
// every letter after a blank or full stop upper-cased, the rest lower-cased.
std::string DefaultPartName(std::string_view Name, bool FirstPart);

}  // namespace qv
