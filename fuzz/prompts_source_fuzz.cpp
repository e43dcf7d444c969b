// The prompt source compiler of `qvtool prompts build` on arbitrary source
// text. The input is a source, a NUL byte, then the bytes of one more text.
// The checks:
//   - an accepted source's entries have numbers 1..65535 given once and
//     texts of at most 160 bytes;
//   - writing the entries back as source lines and compiling that gives the
//     same entries;
//   - the built file holds records 1 to the highest number, each entry's
//     text in its record and nothing in the others, and reads back as that;
//   - any text of at most 160 bytes, written as a source line, compiles to
//     itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "output/prompt_record.h"
#include "prompts_file.h"
#include "prompts_source.h"

namespace {

using qv::tool::PromptEntry;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const std::vector<PromptEntry>& a, const std::vector<PromptEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].number != b[i].number || a[i].name != b[i].name || a[i].text != b[i].text) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view source = input.substr(0, nul);
  const std::string_view extra = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);

  {
    const std::string text(extra.substr(0, qv::MaxPromptTextLen));
    std::vector<PromptEntry> one;
    std::string error;
    Check(qv::tool::ParsePromptSource(qv::tool::FormatPromptEntry(7, "", text) + "\n", one, error));
    Check(one.size() == 1 && one[0].number == 7 && one[0].name.empty() && one[0].text == text);
  }

  std::vector<PromptEntry> entries;
  std::string error;
  if (!qv::tool::ParsePromptSource(source, entries, error)) {
    Check(error.starts_with("line "));
    return 0;
  }
  std::set<std::uint16_t> numbers;
  std::uint16_t highest = 0;
  std::string rewritten;
  for (const PromptEntry& e : entries) {
    Check(e.number >= 1 && numbers.insert(e.number).second);
    Check(e.text.size() <= qv::MaxPromptTextLen);
    highest = std::max(highest, e.number);
    rewritten += qv::tool::FormatPromptEntry(e.number, e.name, e.text) + "\r\n";
  }
  std::vector<PromptEntry> again;
  Check(qv::tool::ParsePromptSource(rewritten, again, error));
  Check(Same(again, entries));

  const std::vector<std::uint8_t> file = qv::tool::BuildPromptFile(entries, nullptr);
  Check(file.size() == std::size_t{highest} * qv::PromptRecSize);
  std::vector<std::string> texts;
  Check(qv::tool::ReadPromptRecords(file, texts, error));
  Check(texts.size() == highest);
  std::vector<std::string> expected(highest);
  for (const PromptEntry& e : entries) expected[e.number - 1] = e.text;
  Check(texts == expected);
  return 0;
}
