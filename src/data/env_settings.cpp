#include "data/env_settings.h"

#include "platform/env_choices.h"
#include "platform/process.h"
#include "platform/system_log.h"

namespace qv {

namespace {

constexpr std::string_view kNone[] = {"none"};
constexpr std::string_view kDelKey[] = {"backspace", "delete"};
constexpr std::string_view kStdio[] = {"0", "1"};

const EnvSetting kSettings[] = {
    {"QVCONSOLE", kNone},
    {"QVCONSOLESOCKET", kNone},
    {"QVDELKEY", kDelKey},
    {"QVSTDIO", kStdio},
    {platform::kSystemLogVariable, platform::SystemLogFacilityNames()},
};

}  // namespace

std::span<const EnvSetting> EnvSettings() { return kSettings; }

std::optional<std::string> EnvSettingProblem() {
  for (const EnvSetting& s : kSettings) {
    const std::string value = platform::GetEnvironmentString(s.variable);
    if (value.empty() || platform::MatchChoice(value, s.words)) continue;
    return platform::ChoiceError(s.variable, value, s.words);
  }
  return std::nullopt;
}

}  // namespace qv
