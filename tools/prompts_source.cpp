/*
 * Turns prompt source text into entries and single prompts back into source lines.
 * ParsePromptSource cuts the source into lines, skips blank and comment lines, and passes each
 * other line through ParseEntry for syntax and CheckName for agreement with the door's own
 * numbering, then rejects repeated numbers. The helpers describe an error without its place; the
 * line number is added in ParsePromptSource. FormatPromptEntry writes the escapes that ParseEntry
 * reads, so the quoted text survives a round trip.
 */
#include "prompts_source.h"

#include <map>

#include "output/prompt_numbers.h"
#include "output/prompt_record.h"

namespace qv::tool {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }
// Takes an unsigned char so that bytes above 127 compare as 128 to 255, not as negative numbers
// where char is signed.
bool IsPrintableAscii(unsigned char c) { return c >= 32 && c <= 126; }

// Returns -1 for anything that is not a hex digit, which ParseEntry tests before using the value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void SkipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
}

// One entry line; false with `error` (without the line prefix).
bool ParseEntry(std::string_view s, PromptEntry& e, std::string& error) {
  std::size_t i = 0;
  SkipBlanks(s, i);
  std::uint32_t number = 0;
  const std::size_t digits_at = i;
  while (i < s.size() && IsDigit(s[i])) {
    number = number * 10 + static_cast<std::uint32_t>(s[i] - '0');
    // Tested after every digit, so a long run of digits cannot wrap around: the value going into
    // the multiplication is at most 65535, and 655359 still fits 32 bits.
    if (number > 0xFFFF) {
      error = "prompt number above 65535";
      return false;
    }
    ++i;
  }
  if (i == digits_at) {
    error = "an entry begins with its prompt number";
    return false;
  }
  if (number == 0) {
    error = "prompt numbers start at 1";
    return false;
  }
  e.number = static_cast<std::uint16_t>(number);
  // Refuses 12abc and 12"text". A line that ends right after the number passes here and fails on
  // the missing quote below.
  if (i < s.size() && !IsBlank(s[i])) {
    error = "a blank must follow the prompt number";
    return false;
  }
  SkipBlanks(s, i);
  // The name is optional, so anything that cannot start one is left for the quote check to judge.
  if (i < s.size() && IsNameStart(s[i])) {
    const std::size_t name_at = i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    e.name = std::string(s.substr(name_at, i - name_at));
    SkipBlanks(s, i);
  }
  if (i >= s.size() || s[i] != '"') {
    error = "the text must follow in double quotes";
    return false;
  }
  ++i;
  bool closed = false;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      closed = true;
      ++i;
      break;
    }
    if (c == '\\') {
      // A backslash at the very end of the line has nothing to escape; `closed` stays false and
      // the missing quote is reported.
      if (i + 1 >= s.size()) break;
      const char esc = s[i + 1];
      if (esc == '"' || esc == '\\') {
        e.text += esc;
        i += 2;
      } else if (esc == 'x' && i + 3 < s.size() && HexDigit(s[i + 2]) >= 0 && HexDigit(s[i + 3]) >= 0) {
        // Exactly two hex digits are taken: \x41 gives 4 * 16 + 1 = 65, an "A". With fewer than
        // two, as in \x4", the escape is refused as unknown.
        e.text += static_cast<char>(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3]));
        i += 4;
      } else {
        error = "unknown escape (use \\\", \\\\ or \\xHH)";
        return false;
      }
      continue;
    }
    if (!IsPrintableAscii(c)) {
      error = "character " + std::to_string(c) + " in the text: write it as \\xHH";
      return false;
    }
    e.text += static_cast<char>(c);
    ++i;
  }
  if (!closed) {
    error = "the text has no closing double quote";
    return false;
  }
  SkipBlanks(s, i);
  // Quotes inside the text have to be escaped, so a stray one ends the text early and whatever
  // follows it is caught here.
  if (i < s.size() && s[i] != ';') {
    error = "only a ; comment may follow the text";
    return false;
  }
  if (e.text.size() > MaxPromptTextLen) {
    error = "prompt " + std::to_string(e.number) + " is " + std::to_string(e.text.size()) +
            " characters long, at most " + std::to_string(MaxPromptTextLen) + " fit a prompt";
    return false;
  }
  return true;
}

// The door's names go with the door's numbers.
bool CheckName(const PromptEntry& e, std::string& error) {
  // Checked in both directions, by number and then by name. A name the door does not know is
  // accepted on a number the door does not know either.
  if (e.name.empty()) return true;
  const std::string_view door_name = DoorPromptName(e.number);
  if (!door_name.empty() && door_name != e.name) {
    error = "prompt " + std::to_string(e.number) + " is " + std::string(door_name) + ", not " + e.name;
    return false;
  }
  // Catches a door name placed on a number the door does not use, which the check above lets
  // through. 0 means the door has no such name.
  const TPromptId door_number = DoorPromptNumber(e.name);
  if (door_number != 0 && door_number != e.number) {
    error = e.name + " is prompt " + std::to_string(door_number) + ", not " + std::to_string(e.number);
    return false;
  }
  return true;
}

}  // namespace

bool ParsePromptSource(std::string_view source, std::vector<PromptEntry>& entries, std::string& error) {
  entries.clear();
  std::map<std::uint16_t, int> seen;  // number -> line
  int line_no = 0;
  while (!source.empty()) {
    ++line_no;
    const std::size_t eol = source.find('\n');
    std::string_view line = source.substr(0, eol);
    // The last line may have no line end. npos + 1 would wrap to 0, remove nothing and loop
    // forever, so the rest is dropped by its size instead.
    source.remove_prefix(eol == std::string_view::npos ? source.size() : eol + 1);
    // Accepts CR LF line ends; otherwise the CR would be an illegal character after the closing
    // quote.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t i = 0;
    SkipBlanks(line, i);
    // Skipped lines have already been counted, so the numbers in messages match what an editor
    // shows.
    if (i == line.size() || line[i] == ';') continue;
    PromptEntry e;
    e.line = line_no;
    std::string what;
    if (!ParseEntry(line, e, what) || !CheckName(e, what)) {
      error = "line " + std::to_string(line_no) + ": " + what;
      return false;
    }
    if (const auto it = seen.find(e.number); it != seen.end()) {
      error = "line " + std::to_string(line_no) + ": prompt " + std::to_string(e.number) +
              " is already given on line " + std::to_string(it->second);
      return false;
    }
    seen.emplace(e.number, line_no);
    entries.push_back(std::move(e));
  }
  return true;
}

// A byte outside printable ASCII becomes two hex digits: 27 is 1 * 16 + 11 and is written \x1B.
// The name is written as given, so it has to be one ParseEntry accepts if the line is to be read
// back.
std::string FormatPromptEntry(std::uint16_t number, std::string_view name, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = std::to_string(number);
  if (!name.empty()) out.append(" ").append(name);
  out += " \"";
  for (const char ch : text) {
    // Needed for the kHex lookups below, where a negative char would give an index outside the
    // table.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (IsPrintableAscii(c)) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
  return out;
}

}  // namespace qv::tool
