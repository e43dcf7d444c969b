// The word-valued environment settings: each takes its words in any case,
// and a refusal names the variable, the value and every word it takes.
#include "data/env_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/system_log.h"
#include "testsupport/scoped_env.h"

namespace qv {
namespace {

TEST(EnvSettingsTest, AcceptedWordsAndRefusalsThatListTheValidOnes) {
  struct Case {
    const char* variable;
    const char* value;
    // No value means the setting is accepted; otherwise the whole message must match, with the
    // value as typed and the valid words in this order.
    std::optional<std::string> refusal;
  } const cases[] = {
      {"QVCONSOLE", "none", std::nullopt},
      {"QVCONSOLE", "NONE", std::nullopt},
      {"QVCONSOLE", "off", "Error in QVCONSOLE environment variable: off (valid: none, or unset)"},
      {"QVCONSOLESOCKET", "no", "Error in QVCONSOLESOCKET environment variable: no (valid: none, or unset)"},
      {"QVDELKEY", "Delete", std::nullopt},
      {"QVDELKEY", "backspace", std::nullopt},
      {"QVDELKEY", "del", "Error in QVDELKEY environment variable: del (valid: backspace, delete, or unset)"},
      {"QVSTDIO", "0", std::nullopt},
      {"QVSTDIO", "yes", "Error in QVSTDIO environment variable: yes (valid: 0, 1, or unset)"},
      {"QVSYSLOG", "1", std::nullopt},
      {"QVSYSLOG", "LOCAL3", std::nullopt},
      {"QVSYSLOG", "local8",
       "Error in QVSYSLOG environment variable: local8 (valid: 1, user, daemon, local0, local1, local2, "
       "local3, "
       "local4, local5, local6, local7, or unset)"},
  };
  // Holds the overrides until the test ends. Every listed variable is unset first because
  // EnvSettingProblem is not told which one to check, so a setting left in the tester's own
  // environment could be reported instead of the case's.
  std::vector<std::unique_ptr<test::ScopedEnv>> unset;
  for (const EnvSetting& s : EnvSettings())
    unset.push_back(std::make_unique<test::ScopedEnv>(std::string(s.variable), std::nullopt));
  // The baseline: with nothing set there is no refusal, so one seen below comes from the case's
  // own variable.
  EXPECT_EQ(EnvSettingProblem(), std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    // Lives for one pass of the loop, so QVCONSOLE=off is gone before QVCONSOLESOCKET=no is tried.
    test::ScopedEnv set(c.variable, c.value);
    EXPECT_EQ(EnvSettingProblem(), c.refusal);
  }
}

// A null result means that no log was opened. Daemon shows that case does not matter here either,
// and kern opens nothing because it is not among the words listed for QVSYSLOG.
TEST(EnvSettingsTest, TheSystemLogOpensOnlyForAFacility) {
  const struct {
    std::optional<std::string> value;
    bool opens;
  } cases[] = {{std::nullopt, false}, {"", false},      {"1", true},
               {"Daemon", true},      {"local7", true}, {"kern", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    test::ScopedEnv set(std::string(platform::kSystemLogVariable), c.value);
    EXPECT_EQ(platform::OpenSystemLogFromEnvironment() != nullptr, c.opens);
  }
}

}  // namespace
}  // namespace qv
