// The door's environment settings that take one of a few words, checked
// together at start-up: a value that is none of its words stops the door
// with a message that names the variable, the value and every word it
// takes, rather than being taken for the default without a word.
//
//   QVCONSOLE        none
//   QVCONSOLESOCKET  none
//   QVDELKEY         backspace, delete
//   QVSTDIO          0, 1
//   QVSYSLOG         1, user, daemon, local0 .. local7
// (QVCHARSET and QVPAGELENGTH are read through platform/caller_settings.h,
// with the same word matching; numbers such as QVPORTID have their own
// checks.) Words are matched without regard to case.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv {

struct EnvSetting {
  std::string_view variable;
  std::span<const std::string_view> words;
};

std::span<const EnvSetting> EnvSettings();

// The refusal of the first setting that takes none of its words, or nullopt.
std::optional<std::string> EnvSettingProblem();

}  // namespace qv
