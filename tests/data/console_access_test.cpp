// The console rule and the console password check that the local password
// window and the web server share.
#include "data/console_access.h"

#include <gtest/gtest.h>

#include "data/password_scrambler.h"

namespace qv {
namespace {

// Takes the rule as a raw number so that a test can store a value outside the named ones, such as
// 7. The password goes in through EncryptPassword, so the check runs against the scrambled form.
TZaveVadiRec ConfigWith(std::uint8_t sec, std::string_view password) {
  TZaveVadiRec config{};
  config.ConsoleSec = static_cast<TConsoleSec>(sec);
  config.ConsolePassword = EncryptPassword(password);
  return config;
}

TEST(ConsoleAccess, RuleOfTheConfiguration) {
  EXPECT_EQ(ConsoleRuleOf(ConfigWith(csNone, "")), ConsoleRule::kOpen);
  EXPECT_EQ(ConsoleRuleOf(ConfigWith(csPassword, "X")), ConsoleRule::kPassword);
  EXPECT_EQ(ConsoleRuleOf(ConfigWith(csNoConsole, "")), ConsoleRule::kRefused);
  EXPECT_EQ(ConsoleRuleOf(ConfigWith(7, "")), ConsoleRule::kRefused) << "an unknown value never opens";
}

TEST(ConsoleAccess, PasswordAsTheWindowTakesIt) {
  const TZaveVadiRec config = ConfigWith(csPassword, "SECRET1");
  // Letter case is ignored but the length must be exact: against SECRET1 the shorter SECRET, the
  // longer SECRET12 and a trailing space all fail, so typed text is not trimmed.
  struct Case {
    const char* typed;
    bool ok;
  } cases[] = {{"SECRET1", true}, {"secret1", true}, {"SeCrEt1", true}, {"SECRET", false},
               {"SECRET12", false}, {"", false}, {"SECRET1 ", false}};
  for (const Case& c : cases) EXPECT_EQ(ConsolePasswordMatches(c.typed, config), c.ok) << c.typed;
}

}  // namespace
}  // namespace qv
