// The nodelist reader and the nodediff applier on arbitrary text. The input
// is the old nodelist, a NUL byte, then a difference file. The checks:
//   - the reader's entries lie inside the text in line order, its counts add
//     up, and its CRC check is the one CheckNodeListCrc gives;
//   - applying the difference file never crashes; a refused diff leaves no
//     text; an applied one has CR LF line ends and a CRC check that
//     is its own text's (and the reader's, reading it);
//   - a difference file built from the diff bytes as commands (each byte
//     one Cnn, Dnn or Ann) gives what applying those commands by hand gives,
//     and "copy every line" gives the old list itself with CR LF line ends,
//     with the same check value when the old list ends in a line end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/nodelist_text.h"
#include "nodelist/nodelist_text_crc.h"
#include "nodelist/nodelist_text_diff.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameCrc(const qv::NodeListCrcCheck& a, const qv::NodeListCrcCheck& b) {
  return a.Stated == b.Stated && a.Computed == b.Computed;
}

// The lines of a text as the difference file counts them.
std::vector<std::string_view> Lines(std::string_view text) {
  text = qv::StripEofMarker(text);
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

void CheckReader(std::string_view text) {
  const qv::NodeListText list = qv::ReadNodeListText(text);
  Check(SameCrc(list.Crc, qv::CheckNodeListCrc(text)));
  std::uint32_t last_line = 0, zone_nets = 0;
  for (const qv::NodeListEntry& e : list.Entries) {
    Check(e.LineNumber >= 1 && e.LineNumber <= list.Lines && e.LineNumber >= last_line);
    Check(e.Offset < text.size() && e.Address.Point == 0);
    for (std::string_view f : {e.Name, e.Location, e.Sysop, e.Phone}) {
      Check(f.empty() || (f.data() >= text.data() && f.data() + f.size() <= text.data() + text.size()));
    }
    last_line = e.LineNumber;
    if (e.ZoneNet) ++zone_nets;
  }
  Check(list.Entries.size() == list.Addresses() + zone_nets);
  std::uint32_t errors = 0, warnings = 0;
  for (const qv::NodeListProblem& p : list.Problems) {
    // The first line's CRC warning names line 1 even in an empty text.
    Check(p.LineNumber <= std::max<std::uint32_t>(list.Lines, 1));
    (p.Level == qv::NodeListProblem::kError ? errors : warnings)++;
  }
  Check(errors == list.Errors && warnings == list.Warnings);
}

void CheckApplied(const qv::NodeDiffResult& r) {
  if (!r.Ok) {
    Check(r.Text.empty() && !r.Error.empty());
    return;
  }
  Check(r.Text.empty() || r.Text.ends_with("\r\n"));
  for (std::size_t i = 0; i < r.Text.size(); ++i) {
    if (r.Text[i] == '\n') Check(i > 0 && r.Text[i - 1] == '\r');
  }
  Check(SameCrc(r.Crc, qv::CheckNodeListCrc(r.Text)));
  Check(SameCrc(qv::ReadNodeListText(r.Text).Crc, r.Crc));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view old_list = input.substr(0, nul);
  const std::string_view diff = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);

  CheckReader(old_list);
  CheckApplied(qv::ApplyNodeDiff(old_list, diff));

  const std::vector<std::string_view> old_lines = Lines(old_list);
  if (old_lines.empty()) return 0;

  // Copy every line.
  {
    const std::string copy_all = std::string(old_lines[0]) + "\r\nC" + std::to_string(old_lines.size()) + "\r\n";
    const qv::NodeDiffResult r = qv::ApplyNodeDiff(old_list, copy_all);
    if (old_lines.size() <= 999999) {
      Check(r.Ok);
      std::string expected;
      for (std::string_view l : old_lines) (expected += l) += "\r\n";
      Check(r.Text == expected);
      const std::string_view stripped = qv::StripEofMarker(old_list);
      if (stripped.ends_with('\n')) Check(SameCrc(r.Crc, qv::CheckNodeListCrc(old_list)));
      CheckApplied(r);
    }
  }

  // The diff bytes as commands. The first line ends in CR LF: a first line
  // that itself ends in CR would lose that CR to a bare LF.
  std::string commands = std::string(old_lines[0]) + "\r\n";
  std::string expected;
  std::size_t pos = 0;
  int added = 0;
  for (unsigned char b : diff) {
    const std::size_t count = b / 3 % 8 + 1;
    switch (b % 3) {
      case 0:
      case 1:
        if (count > old_lines.size() - pos) continue;
        commands += (b % 3 == 0 ? "C" : "D") + std::to_string(count) + "\n";
        if (b % 3 == 0) {
          for (std::size_t i = 0; i < count; ++i) (expected += old_lines[pos + i]) += "\r\n";
        }
        pos += count;
        break;
      default:
        commands += "A" + std::to_string(count) + "\n";
        for (std::size_t i = 0; i < count; ++i) {
          const std::string line = ",," + std::to_string(++added) + ",Added_" + std::to_string(b) + ",,,,";
          commands += line + "\n";
          expected += line + "\r\n";
        }
        break;
    }
  }
  const qv::NodeDiffResult r = qv::ApplyNodeDiff(old_list, commands);
  if (pos == old_lines.size()) {
    Check(r.Ok && r.Text == expected);
    CheckApplied(r);
  } else {
    Check(!r.Ok);
  }
  return 0;
}
