// Formatting and parsing dates and times by picture; the rules are in
// date_pictures.h.
#include "platform/date_pictures.h"

#include <array>
#include <optional>

namespace qv::platform {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

std::string_view CutPicture(std::string_view picture) { return picture.substr(0, MaxPictureLen); }

// Counts the equal characters from `i`, which must lie inside the picture. Case matters: "mmMM" is
// two runs of 2. The result is at least 1, so the loops that step by it always advance.
std::size_t RunLength(std::string_view picture, std::size_t i) {
  std::size_t n = 1;
  while (i + n < picture.size() && picture[i + n] == picture[i]) ++n;
  return n;
}

// Reads the settings on each call, so a changed separator shows in the next string formatted.
char Separator(char c) {
  if (c == '/') return DateConfig().DateSlashChar;
  if (c == ':') return DateConfig().TimeColonChar;
  return c;
}

// `value` right-aligned in `width`, padded with zeros or blanks, cut on the left.
std::string NumberField(int value, std::size_t width, bool zero_pad) {
  std::string digits = std::to_string(value);
  // Keeps the low digits: 123 in width 2 gives "23". An exact fit is returned whole from here too,
  // so the subtraction below cannot wrap.
  if (digits.size() >= width) return digits.substr(digits.size() - width);
  return std::string(width - digits.size(), zero_pad ? '0' : ' ') + digits;
}

// `name` left-aligned in `width`, cut on the right, upper-cased on request.
std::string NameField(std::string_view name, std::size_t width, bool upper) {
  std::string out(name.substr(0, width));
  if (upper) {
    for (char& c : out) c = AsciiUpper(c);
  }
  out.resize(width, ' ');
  return out;
}

// The text under a run: `width` characters from `pos`, blanks past the end.
std::string FieldText(std::string_view s, std::size_t pos, std::size_t width) {
  // The test on `pos` is needed because substr throws when it starts beyond the end. A text that
  // ends inside the run gives a short piece, which the resize fills with blanks.
  std::string out = pos < s.size() ? std::string(s.substr(pos, width)) : std::string();
  out.resize(width, ' ');
  return out;
}

// A field's number: digits with optional blanks around them.
std::optional<int> FieldNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // A field of blanks only has no number, which differs from 0; both parsers then reject the text.
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(' ');
  int value = 0;
  for (std::size_t i = first; i <= last; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > 99999) return std::nullopt;  // no field is this long; keeps the sum small
  }
  return value;
}

// Folds only a-z, independent of the locale; other bytes must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view MonthName(int month) {
  return (month >= 1 && month <= 12) ? kMonthNames[month - 1] : std::string_view();
}

std::string_view DayName(int day_of_week) {
  return (day_of_week >= 0 && day_of_week <= 6) ? kDayNames[day_of_week] : std::string_view();
}

std::string DateToDateString(std::string_view picture, Date date) {
  picture = CutPicture(picture);
  int day = 0, month = 0, year = 0;
  // When this fails, the picture is still walked to its end, so the result keeps its length and
  // its literal characters.
  const bool valid = DateToDMY(date, day, month, year);
  std::string out;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    const std::size_t n = RunLength(picture, i);
    const bool lower = IsLower(c);
    switch (c) {
      case 'm':
      case 'M':
        // For numbers the letter's case selects the padding: month 7 under "mm" is "07", under
        // "MM" " 7".
        out += valid ? NumberField(month, n, lower) : std::string(n, ' ');
        break;
      case 'd':
      case 'D':
        out += valid ? NumberField(day, n, lower) : std::string(n, ' ');
        break;
      case 'y':
      case 'Y':
        out += valid ? NumberField(year, n, lower) : std::string(n, ' ');
        break;
      case 'n':
      case 'N':
        // For names the case selects capitals instead: July under "nnn" is "Jul", under "NNN"
        // "JUL".
        out += NameField(valid ? MonthName(month) : "", n, !lower);
        break;
      case 'w':
      case 'W':
        out += NameField(valid ? DayName(DayOfWeek(date)) : "", n, !lower);
        break;
      default:
        out.append(n, Separator(c));
        break;
    }
    i += n;
  }
  return out;
}

std::string TimeToTimeString(std::string_view picture, Time t) {
  picture = CutPicture(picture);
  int hours = 0, minutes = 0, seconds = 0;
  const bool valid = TimeToHMS(t, hours, minutes, seconds);
  // Looked up over the whole picture before the loop, because the hour field usually stands before
  // the am/pm letter. Only a lower-case t counts; "T" is copied as a literal.
  const bool am_pm = picture.find('t') != std::string_view::npos;
  // Must be taken before the hours are reduced to 12, which loses the half of the day.
  const bool pm = hours >= 12;
  if (am_pm) {
    hours %= 12;
    // Midnight (0) and noon (12) both leave remainder 0 and print as 12, while 13 prints as 1.
    if (hours == 0) hours = 12;
  }
  std::string out;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    const std::size_t n = RunLength(picture, i);
    const bool lower = IsLower(c);
    switch (c) {
      case 'h':
      case 'H':
        out += valid ? NumberField(hours, n, lower) : std::string(n, ' ');
        break;
      case 'm':
      case 'M':
        out += valid ? NumberField(minutes, n, lower) : std::string(n, ' ');
        break;
      case 's':
      case 'S':
        out += valid ? NumberField(seconds, n, lower) : std::string(n, ' ');
        break;
      case 't':
        out.append(n, valid ? (pm ? 'p' : 'a') : ' ');
        break;
      case 'e':
        // Without a t in the picture, e is an ordinary character and is copied.
        out.append(n, am_pm ? (valid ? 'm' : ' ') : 'e');
        break;
      default:
        out.append(n, Separator(c));
        break;
    }
    i += n;
  }
  return out;
}

std::string CurrentTimeString(std::string_view picture) { return TimeToTimeString(picture, CurrentTime()); }

Date DateStringToDate(std::string_view picture, std::string_view s) {
  picture = CutPicture(picture);
  // Empty means the picture had no such field, which is handled differently from a field holding
  // 0. If a field occurs twice, the later one counts.
  std::optional<int> day, month, year;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    const std::size_t n = RunLength(picture, i);
    const std::string text = FieldText(s, i, n);
    // Set only by numeric fields; it stays null for names and literals, which skip the number
    // check below.
    std::optional<int>* target = nullptr;
    switch (c) {
      case 'm':
      case 'M':
        target = &month;
        break;
      case 'd':
      case 'D':
        target = &day;
        break;
      case 'y':
      case 'Y':
        target = &year;
        break;
      case 'n':
      case 'N': {
        month.reset();
        for (int m = 1; m <= 12; ++m) {
          // The name is cut and padded exactly as in formatting, so "Jul" matches under "nnn" and
          // "May" plus blanks under a longer run. When the run is too short to tell months apart
          // the first match wins: "Ju" gives June.
          if (SameIgnoringCase(text, NameField(MonthName(m), n, false))) {
            month = m;
            break;
          }
        }
        if (!month) return BadDate;
        break;
      }
      default:
        break;  // literals and weekday names are not checked
    }
    if (target != nullptr) {
      *target = FieldNumber(text);
      if (!*target) return BadDate;
    }
    i += n;
  }
  if (!day || !month) return BadDate;
  if (!year) {
    int d, m, y;
    // Fails when the clock's day lies outside the valid date range.
    if (!DateToDMY(Today(), d, m, y)) return BadDate;
    year = y;
  }
  // DMYtoDate resolves a two-digit year and rejects days such as 30 February, so neither is
  // checked here.
  return DMYtoDate(*day, *month, *year);
}

Time TimeStringToTime(std::string_view picture, std::string_view s) {
  picture = CutPicture(picture);
  std::optional<int> hours, minutes, seconds;
  // Set together with am_pm below, so it holds a value whenever am_pm is true.
  std::optional<bool> pm;
  bool am_pm = false;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    const std::size_t n = RunLength(picture, i);
    const std::string text = FieldText(s, i, n);
    std::optional<int>* target = nullptr;
    switch (c) {
      case 'h':
      case 'H':
        target = &hours;
        break;
      case 'm':
      case 'M':
        target = &minutes;
        break;
      case 's':
      case 'S':
        target = &seconds;
        break;
      case 't': {
        am_pm = true;
        // Only the first character of the run is looked at. Text that ends before this position
        // supplies a blank, which is refused.
        const char letter = AsciiUpper(text[0]);
        if (letter != 'A' && letter != 'P') return BadTime;
        pm = letter == 'P';
        break;
      }
      default:
        break;
    }
    if (target != nullptr) {
      *target = FieldNumber(text);
      if (!*target) return BadTime;
    }
    i += n;
  }
  // At least one numeric field is required; an am/pm letter alone does not make a time.
  if (!hours && !minutes && !seconds) return BadTime;
  int h = hours.value_or(0);
  const int m = minutes.value_or(0);
  const int sec = seconds.value_or(0);
  // FieldNumber accepts no sign, so only upper bounds need a test. The 60 allowed for minutes and
  // seconds is carried by HMStoTime: 10:60 becomes 11:00, and 23:60 wraps to 0, midnight.
  if (h > 23 || m > 60 || sec > 60) return BadTime;
  // 12 am is midnight, 12 pm noon; an hour past 12 is already on the 24-hour clock.
  if (am_pm && h <= 12) h = h % 12 + (*pm ? 12 : 0);
  return HMStoTime(h, m, sec);
}

}  // namespace qv::platform
