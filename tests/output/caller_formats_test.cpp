// Formatting services: money, thousands, visible length, protocol names,
// dates by the configuration's pictures and name casing.
#include "output/caller_formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "output/at_str_length.h"
#include "output/display_services_sources.h"
#include "output/display_services_state.h"
#include "output/number_format.h"
#include "records/visit_state.h"
#include "output/output_state.h"

namespace qv {
namespace {

// Checks the helpers that turn stored values into display text: amounts, counts, visible text
// lengths, protocol names, dates, times and parts of names. The number and length helpers are
// called directly with plain values. Protocol names and dates depend on the visit's configuration
// and on the GetText hook, so their fixture resets that state before and after each test. PartName
// is reached through the display hooks without being bound here.
TEST(NumberFormat, MoneyAndThousands) {
  struct Case {
    std::int32_t value;
    const char* decimal;
    const char* comma;
  };
  // Money is in cents, right-aligned in eight places after the "$": 5 gives five spaces and ".05",
  // with no zero before the point. Longer amounts widen the field instead of being cut. The
  // smallest 32-bit value is included because its magnitude does not fit the signed type.
  const std::vector<Case> cases = {
      {0, "$     .00", "0"},
      {5, "$     .05", "5"},
      {12, "$     .12", "12"},
      {999, "$    9.99", "999"},
      {1234, "$   12.34", "1,234"},
      {99999, "$  999.99", "99,999"},
      {123456, "$1,234.56", "123,456"},
      {1234567, "$12,345.67", "1,234,567"},
      {1234567890, "$12,345,678.90", "1,234,567,890"},
      // Signs stand in front of the digits, never next to a comma.
      {-5, "$    -.05", "-5"},
      {-123456, "$-1,234.56", "-123,456"},
      {-12345678, "$-123,456.78", "-12,345,678"},
      {std::numeric_limits<std::int32_t>::min(), "$-21,474,836.48", "-2,147,483,648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddDecimal(c.value), c.decimal) << c.value;
    EXPECT_EQ(AddComma(c.value), c.comma) << c.value;
  }
}

TEST(AtStrLength, CountsOnlyWhatTheScreenShows) {
  struct Case {
    std::string text;
    int length;
  };
  // In a hot region the digit says how many command characters to skip: after "3" the "abc" is
  // left out and "Menu" counts as 4. The last row shows the count stopping at 255.
  const std::vector<Case> cases = {
      {"", 0},
      {"@0E@Hello@07@", 5},
      {"@USER@", 6},  // other variables count as written
      {"\x12"
       "3abcMenu\x12",
       4},  // hot region: marker, count, command text
      {"\x12"
       "0Go\x12!",
       3},  // a region without command text
      {"@SUB1@", 0},
      {"x@SUB10@y", 2},
      {"@SUB123@", 8},  // closing "@" too far away: plain text
      {"@0e@", 4},      // lower case is not a colour code
      {"@0E", 3},       // code cut short
      {"a@b", 3},
      {"\x13x", 1},  // marker without a digit: never counted
      {std::string(300, 'a'), 255},
  };
  for (const Case& c : cases) EXPECT_EQ(AtStrLength(c.text), c.length) << c.text;
}

class DisplayFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVisitState();
    Out().Display.Reset();
    // Answers with the prompt's number, so the expected names tell which prompt was asked for.
    DisplaySourceHooks().GetText = [](std::uint16_t n) { return "#" + std::to_string(n); };
  }
  void TearDown() override {
    Out().Display.Reset();
    ResetVisitState();
  }
};

TEST_F(DisplayFormatTest, ProtocolNames) {
  TZaveVadiRec& cfg = Visit().MqConfig;
  // External protocols count from 1 but their slots from 0: this slot belongs to pExt1, and slot 9
  // to pExt10.
  cfg.ExtLtr[0] = 'H';
  cfg.ExtName[0] = "HS/Link";
  cfg.ExtLtr[9] = ' ';  // a blank letter: not configured
  cfg.ExtName[9] = "Stale";
  struct Case {
    TProtocol p;
    const char* name;
  };
  const std::vector<Case> cases = {
      {pXmodem, "#1094"},
      {pXmodemCRC, "#1095"},
      {pYmodem, "#1092"},
      {pYmodemG, "#1089"},
      {pXmodem1K, "#1093"},
      {pXmodem1KG, "#1090"},
      {pKermit, "#1096"},
      {pZmodem, "#1091"},
      {pAscii, "#1097"},
      {pAll, "#1098"},
      {pExt1, "HS/Link"},
      {pExt10, "#1098"},
      {static_cast<TProtocol>(200), "#1098"},
  };
  // A blank letter outweighs the stored name, so pExt10 falls back to the same prompt as pAll, as
  // does a value outside the enumeration.
  for (const Case& c : cases) EXPECT_EQ(ProtocolName(c.p), c.name) << int{c.p};
}

TEST_F(DisplayFormatTest, DatesByTheConfiguredPicturesTrimmed) {
  // Blanks around the result are trimmed but those inside stay: month 3 fills its two places as "
  // 3", while the blank before the hour 9 disappears.
  Visit().MqConfig.DateFormat = " www dd/MM/yyyy ";
  Visit().MqConfig.TimeFormat = "HH:mm te";
  EXPECT_EQ(DisplayDate(45000), "Fri 17/ 3/2023");
  EXPECT_EQ(DisplayTime(9 * 3600 + 5 * 60), "9:05 am");
  EXPECT_EQ(DisplayDateTime({25000, 13 * 3600}), "Thu 13/ 6/1968 1:00 pm");
}

TEST(PartName, FirstAndRemainingPartRecasedAsTheDisplayUsesIt) {
  // The name is divided at the first space. Recasing raises a letter after a point but not one
  // after an apostrophe, and a single word is returned unchanged for either part.
  EXPECT_EQ(DisplaySourceHooks().PartName("MARY ANN JONES", true), "Mary");
  EXPECT_EQ(DisplaySourceHooks().PartName("MARY ANN JONES", false), "Ann Jones");
  EXPECT_EQ(DisplaySourceHooks().PartName("JOHN Q.SMITH JR", false), "Q.Smith Jr");
  EXPECT_EQ(DisplaySourceHooks().PartName("PAT O'NEIL", false), "O'neil");
  EXPECT_EQ(DisplaySourceHooks().PartName("SYSOP", true), "SYSOP");
  EXPECT_EQ(DisplaySourceHooks().PartName("", false), "");
}

}  // namespace
}  // namespace qv
