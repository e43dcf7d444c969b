// The caller's terminal settings: every value each takes, in any case, and
// a refusal naming the valid ones.
#include "platform/caller_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/process.h"

namespace qv::platform {
namespace {

// Each row runs in its own fake environment, so no value carries over to the next. Matching
// ignores case, as "Auto" shows, but the text is not trimmed: "utf8 " with its trailing space is
// refused.
TEST(CallerSettingsTest, CharsetTakesItsValuesAndRefusesOthers) {
  const struct {
    std::string value;  // empty: unset
    bool accepted;
    std::optional<CallerCharset> charset;
  } cases[] = {{"", true, std::nullopt},
               {"cp437", true, CallerCharset::kCp437},
               {"utf8", true, CallerCharset::kUtf8},
               {"UTF-8", true, CallerCharset::kUtf8},
               {"Auto", true, CallerCharset::kAuto},
               {"latin1", false, std::nullopt},
               {"utf8 ", false, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    FakeEnvironment env{{std::string(kCallerCharsetVariable), c.value}};
    ScopedEnvironment scope(env);
    // Starts with a value so that the unset row proves something: the reader must clear it to
    // nullopt, not just leave it alone.
    std::optional<CallerCharset> charset = CallerCharset::kUtf8;
    std::string valid;
    EXPECT_EQ(ReadCallerCharset(charset, valid), c.accepted);
    // A refused row is judged by the list of valid names alone; its charset column is not
    // compared.
    if (c.accepted) {
      EXPECT_EQ(charset, c.charset);
    } else {
      EXPECT_EQ(valid, "utf8, cp437, auto");
    }
  }
  EXPECT_EQ(DefaultCallerCharset(true), CallerCharset::kAuto) << "a telnet socket";
  EXPECT_EQ(DefaultCallerCharset(false), CallerCharset::kCp437) << "a serial line, standard input and output";
}

// An unset variable and "record" give the same source. Neither a number such as "24" nor a
// shortened name such as "term" is accepted.
TEST(CallerSettingsTest, PageLengthTakesItsValuesAndRefusesOthers) {
  const struct {
    std::string value;
    bool accepted;
    PageLengthSource source;
  } cases[] = {{"", true, PageLengthSource::kRecord},
               {"record", true, PageLengthSource::kRecord},
               {"TERMINAL", true, PageLengthSource::kTerminal},
               {"24", false, PageLengthSource::kRecord},
               {"term", false, PageLengthSource::kRecord}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    FakeEnvironment env{{std::string(kPageLengthVariable), c.value}};
    ScopedEnvironment scope(env);
    // Starts at the opposite of the default, so the unset row passes only if kRecord is really
    // written.
    PageLengthSource source = PageLengthSource::kTerminal;
    std::string valid;
    EXPECT_EQ(ReadPageLengthSource(source, valid), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(source, c.source);
    } else {
      EXPECT_EQ(valid, "record, terminal");
    }
  }
}

}  // namespace
}  // namespace qv::platform
