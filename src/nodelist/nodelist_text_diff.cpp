// Nodediff application; see nodelist_text_diff.h.
#include "nodelist/nodelist_text_diff.h"

#include <vector>

namespace qv {
namespace {

// The lines of a text without their line ends; a ^Z at the end is not a line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  text = StripEofMarker(text);
  std::vector<std::string_view> lines;
  // The 64 bytes per line are only a guess to save reallocations; the vector still grows when
  // lines are shorter.
  lines.reserve(text.size() / 64 + 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without a final LF, end is the text size, so pos passes it and the loop stops. A text that
    // ends in LF gets no extra empty line, while blank lines inside are kept and count as lines.
    pos = end + 1;
  }
  return lines;
}

// "A12" -> 'A', 12. The count is 1..999999 decimal digits with nothing else.
bool ParseCommand(std::string_view line, char& op, std::uint32_t& count) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // One letter and one to six digits, so count stays at 999999 or less and cannot overflow.
  if (line.size() < 2 || line.size() > 7) return false;
  op = line[0];
  if (op != 'A' && op != 'C' && op != 'D') return false;
  count = 0;
  for (char c : line.substr(1)) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return count > 0;
}

NodeDiffResult Fail(std::uint32_t line, std::string message) {
  NodeDiffResult r;
  r.ErrorLine = line;
  r.Error = std::move(message);
  return r;
}

}  // namespace

NodeDiffResult ApplyNodeDiff(std::string_view old_list, std::string_view diff) {
  const std::vector<std::string_view> old_lines = SplitLines(old_list);
  const std::vector<std::string_view> diff_lines = SplitLines(diff);
  if (diff_lines.empty()) return Fail(0, "the difference file is empty");
  // Both sides have lost their line ends, so a list with LF still matches a difference file with
  // CR LF.
  if (old_lines.empty() || old_lines[0] != diff_lines[0])
    return Fail(1, "the difference file was not made against this nodelist (first lines differ)");

  std::string out;
  out.reserve(old_list.size() + diff.size());
  // Starts at the old first line, although that line was already compared: the commands must still
  // copy or delete it. With a three-line list, "D1", "A1", a new first line and "C2" replace the
  // first line and keep the other two.
  std::size_t old_pos = 0;  // next line of the old list
  std::size_t d = 1;        // next line of the difference file
  while (d < diff_lines.size()) {
    const auto cmd_line = static_cast<std::uint32_t>(d + 1);
    char op = 0;
    std::uint32_t count = 0;
    if (!ParseCommand(diff_lines[d], op, count))
      return Fail(cmd_line, "not an editing command: \"" + std::string(diff_lines[d].substr(0, 40)) + "\"");
    ++d;
    if (op == 'A') {
      // d has moved past the command, so it is at most the size and the subtraction cannot wrap.
      // The check must come before the loop, which indexes diff_lines unchecked.
      if (count > diff_lines.size() - d)
        return Fail(cmd_line, "A" + std::to_string(count) + " runs past the end of the difference file");
      // d moves along with i, so it ends on the next command; added lines are never parsed as
      // commands, even one that reads "D5".
      for (std::uint32_t i = 0; i < count; ++i, ++d) {
        out.append(diff_lines[d]);
        out.append("\r\n");
      }
      continue;
    }
    if (count > old_lines.size() - old_pos)
      return Fail(cmd_line, std::string(1, op) + std::to_string(count) +
                                " runs past the end of the nodelist (" +
                                std::to_string(old_lines.size() - old_pos) + " lines left)");
    if (op == 'C') {
      for (std::uint32_t i = 0; i < count; ++i) {
        out.append(old_lines[old_pos + i]);
        out.append("\r\n");
      }
    }
    // C and D both use up old lines; D differs only in writing nothing.
    old_pos += count;
  }
  if (old_pos != old_lines.size())
    return Fail(0, "the difference file leaves " + std::to_string(old_lines.size() - old_pos) +
                       " lines of the nodelist unaccounted for");

  NodeDiffResult r;
  r.Ok = true;
  r.Text = std::move(out);
  // A check value that does not match leaves Ok true, so callers must look at Crc.Valid() as well.
  r.Crc = CheckNodeListCrc(r.Text);
  return r;
}

}  // namespace qv
