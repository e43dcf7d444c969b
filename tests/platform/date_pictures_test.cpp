/*
 * Formats dates and times through picture strings and parses text back through the same kind of
 * picture. A run of one picture letter is a field whose length sets its width; other characters
 * are text. Formatting answers an invalid value with blanks, parsing answers bad text with BadDate
 * or BadTime. The separators come from the shared DateConfig(), and the current time or a missing
 * year comes from the installed clock.
 */
#include "platform/date_pictures.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace qv::platform {
namespace {

// DateConfig() outlives a single test, so it is reset on both sides: a changed separator must
// neither leak into the next test nor arrive from an earlier one.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { DateConfig().Reset(); }
  void TearDown() override { DateConfig().Reset(); }
};

struct FormatCase {
  const char* picture;
  const char* want;
};

TEST_F(Pictures, DateFormatting) {
  const Date d = DMYtoDate(5, 3, 1995);  // a Sunday
  // The case of the letters matters: lower case pads numbers with zeros and capitalises names,
  // upper case pads numbers with spaces and writes names in capitals. A run shorter than its
  // number keeps the last digits, so y of 1995 is 5; a run shorter than its name keeps the first
  // letters.
  const FormatCase cases[] = {
      {"mm/dd/yy", "03/05/95"},
      {"MM/DD/YY", " 3/ 5/95"},
      {"dd.mm.yyyy", "05.03.1995"},
      {"y", "5"},            // cut on the left
      {"yyyyyy", "001995"},  // padded on the left
      {"YYYYYY", "  1995"},
      {"nnn d, yyyy", "Mar 5, 1995"},
      {"NNNNNNNNN", "MARCH    "},  // a name is left-aligned and padded to its run
      {"www", "Sun"},
      {"WWWWWWWW dd", "SUNDAY   05"},
      {"n", "M"},
      {"at mm-dd", "at 03-05"},  // letters that are no date field stay
  };
  for (const FormatCase& c : cases) EXPECT_EQ(DateToDateString(c.picture, d), c.want) << c.picture;
}

TEST_F(Pictures, InvalidDateLeavesBlanks) {
  EXPECT_EQ(DateToDateString("mm/dd/yy", BadDate), "  /  /  ");
  // The field widths survive: 3 + 1 + 3 + 1 + 2 characters give ten spaces. MaxDate + 1 is the
  // first day number past the range.
  EXPECT_EQ(DateToDateString("www nnn dd", MaxDate + 1), "          ");
}

TEST_F(Pictures, TimeFormatting) {
  const Time t = HMStoTime(15, 7, 9);
  // A t in the picture switches hh to the 12-hour clock, so hour 15 prints as 03 with pm, or p
  // when the e is absent.
  const FormatCase cases[] = {
      {"hh:mm", "15:07"},       {"hh:mm:ss", "15:07:09"}, {"HH:MM:SS", "15: 7: 9"},
      {"hh:mm te", "03:07 pm"}, {"H:mm t", "3:07 p"},     {"h", "5"},  // cut on the left
      {"hhh", "015"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(TimeToTimeString(c.picture, t), c.want) << c.picture;
  // Midnight and noon on the 12-hour clock.
  EXPECT_EQ(TimeToTimeString("hh:mm te", 0), "12:00 am");
  EXPECT_EQ(TimeToTimeString("hh:mm te", 12 * 3600), "12:00 pm");
  // Without a t the e is text.
  EXPECT_EQ(TimeToTimeString("hh:mm e", 0), "00:00 e");
}

TEST_F(Pictures, InvalidTimeLeavesBlanks) {
  EXPECT_EQ(TimeToTimeString("hh:mm:ss", BadTime), "  :  :  ");
  // 86400 is one past the last second of a day. The am/pm field is blanked too, leaving five
  // spaces after the colon.
  EXPECT_EQ(TimeToTimeString("hh:mm te", 86400), "  :     ");
}

TEST_F(Pictures, SeparatorsAreSettings) {
  // Pictures are still written with / and :, and the configured characters replace them in the
  // output.
  DateConfig().DateSlashChar = '-';
  DateConfig().TimeColonChar = '.';
  EXPECT_EQ(DateToDateString("mm/dd/yy", DMYtoDate(5, 3, 1995)), "03-05-95");
  EXPECT_EQ(TimeToTimeString("hh:mm", 3600), "01.00");
}

TEST_F(Pictures, LongPictureIsCutToFortyCharacters) {
  // The picture has 42 characters and loses its last two before it is filled in, so yyyy becomes
  // yy and the year 1900 prints as 00. Cutting the finished text instead would leave 19.
  const std::string picture = std::string(38, '.') + "yyyy";
  EXPECT_EQ(DateToDateString(picture, 0), std::string(38, '.') + "00");
}

TEST_F(Pictures, CurrentTimeStringUsesTheClock) {
  // The clock is declared before the scope, so it is destroyed after it and is still alive for as
  // long as the scope is.
  FakeClock clock(40000, 8 * 3600 + 5 * 60);
  ScopedClock scope(clock);
  EXPECT_EQ(CurrentTimeString("hh:mm"), "08:05");
}

TEST_F(Pictures, DateParsing) {
  // Text is matched to the picture by position, which is why a name field such as NNNNNNNNN needs
  // text of the same width and why a wrong weekday or separator does no harm.
  struct Case {
    const char* picture;
    const char* text;
    Date want;
  } const cases[] = {
      {"mm/dd/yy", "03/05/95", DMYtoDate(5, 3, 1995)},
      {"mm/dd/yy", "03/05/05", DMYtoDate(5, 3, 2005)},  // below the threshold: 20yy
      {"MM/DD/YY", " 3/ 5/95", DMYtoDate(5, 3, 1995)},
      {"dd.mm.yyyy", "29.02.2000", DMYtoDate(29, 2, 2000)},
      {"mm-dd-yyyy", "12/31/2078", MaxDate},  // separators are not checked
      {"nnn dd yyyy", "mar 05 1995", DMYtoDate(5, 3, 1995)},
      {"NNNNNNNNN dd yyyy", "SEPTEMBER 01 1999", DMYtoDate(1, 9, 1999)},
      {"www mm/dd/yy", "xyz 03/05/95", DMYtoDate(5, 3, 1995)},  // weekday names are ignored
      // invalid values
      {"mm/dd/yy", "02/29/01", BadDate},
      {"mm/dd/yy", "13/01/95", BadDate},
      {"mm/dd/yy", "00/10/95", BadDate},
      {"mm/dd/yyyy", "01/01/1899", BadDate},
      {"mm/dd/yyyy", "01/01/2079", BadDate},
      {"mm/dd/yy", "1a/01/95", BadDate},
      {"mm/dd/yy", "  /01/95", BadDate},
      {"mm/dd/yy", "03/05", BadDate},  // the year field is blank
      {"mm/dd/yy", "", BadDate},
      {"nnn dd yyyy", "Maz 05 1995", BadDate},
      {"yyyy", "1995", BadDate},  // no month or day in the picture
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateStringToDate(c.picture, c.text), c.want) << c.picture << " " << c.text;
}

TEST_F(Pictures, DateWithoutYearTakesTheCurrentYear) {
  // The fake day, 1 July, differs from the parsed 3 February, so the result shows that the year
  // alone is taken from the clock.
  FakeClock clock(DMYtoDate(1, 7, 2010), 0);
  ScopedClock scope(clock);
  EXPECT_EQ(DateStringToDate("mm/dd", "02/03"), DMYtoDate(3, 2, 2010));
}

TEST_F(Pictures, TimeParsing) {
  // Fields absent from the picture count as zero: mm:ss with 10:30 is 10 * 60 + 30 = 630. In 23:60
  // the sum is 82800 + 3600 = 86400, which wraps to 0, while 61 is refused. A picture with te
  // needs a valid am or pm in the text.
  struct Case {
    const char* picture;
    const char* text;
    Time want;
  } const cases[] = {
      {"hh:mm", "15:07", HMStoTime(15, 7, 0)},
      {"hh:mm:ss", "15:07:09", HMStoTime(15, 7, 9)},
      {"HH:MM", " 9: 5", HMStoTime(9, 5, 0)},
      {"hh:mm te", "03:07 pm", HMStoTime(15, 7, 0)},
      {"hh:mm te", "03:07 AM", HMStoTime(3, 7, 0)},
      {"hh:mm te", "12:00 am", 0},
      {"hh:mm te", "12:00 pm", 12 * 3600},
      {"hh:mm", "23:60", 0},  // a minute of 60 is accepted and carries
      {"mm:ss", "10:30", 630},
      // invalid values
      {"hh:mm", "24:00", BadTime},
      {"hh:mm", "12:61", BadTime},
      {"hh:mm:ss", "12:00:61", BadTime},
      {"hh:mm", "1x:00", BadTime},
      {"hh:mm", "", BadTime},
      {"hh:mm te", "03:07 xm", BadTime},
      {"hh:mm te", "03:07", BadTime},
      {"xx", "12", BadTime},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimeStringToTime(c.picture, c.text), c.want) << c.picture << " " << c.text;
}

TEST_F(Pictures, FormatThenParseRoundTrips) {
  // These pictures carry four-digit years because yy loses the century: day 0 is in 1900, but 00
  // would be read back as 2000.
  for (const char* picture : {"mm/dd/yyyy", "DD.MM.YYYY", "nnn dd yyyy", "yyyy-mm-dd www"}) {
    // 0 and MaxDate are the ends of the range, 59 is 1 March 1900 and 36583 is 29 February 2000.
    for (Date d : {Date{0}, Date{59}, Date{36583}, Date{45821}, MaxDate}) {
      EXPECT_EQ(DateStringToDate(picture, DateToDateString(picture, d)), d) << picture << " " << d;
    }
  }
  for (const char* picture : {"hh:mm:ss", "HH:MM:SS", "hh:mm:ss te"}) {
    // 43199 and 43200 lie on either side of noon; with te, 0 and 43200 both print as 12:00:00 and
    // differ by am or pm alone.
    for (Time t : {0, 59, 3600, 43199, 43200, 86399}) {
      EXPECT_EQ(TimeStringToTime(picture, TimeToTimeString(picture, t)), t) << picture << " " << t;
    }
  }
}

}  // namespace
}  // namespace qv::platform
