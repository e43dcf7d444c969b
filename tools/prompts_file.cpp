/*
 * Converts between prompt entries and a flat array of fixed-size records, where a prompt's number
 * is its position. BuildPromptFile sizes the array from the highest number and fills it through
 * Put; ReadPromptRecords goes the other way and checks sizes first. MissingDoorPrompts works on
 * the texts that were read and looks at one half at a time.
 */
#include "prompts_file.h"

#include <algorithm>
#include <cstring>

#include "output/prompt_numbers.h"
#include "output/prompt_record.h"

namespace qv::tool {

namespace {

std::size_t HighestNumber(const std::vector<PromptEntry>& entries) {
  std::size_t n = 0;
  for (const PromptEntry& e : entries) n = std::max<std::size_t>(n, e.number);
  return n;
}

// `record` counts from 1, so record 3 starts two records in. The file must already be large
// enough, as nothing is resized here.
void Put(std::vector<std::uint8_t>& file, std::size_t record, const std::string& text) {
  TextType rec;  // all zero past the text
  rec.assign(text);
  std::memcpy(file.data() + (record - 1) * PromptRecSize, &rec, PromptRecSize);
}

}  // namespace

std::vector<std::uint8_t> BuildPromptFile(const std::vector<PromptEntry>& ansi,
                                          const std::vector<PromptEntry>* rip) {
  // Both halves get the same length: with 5 as the highest ANSI number and 7 as the highest RIP
  // number, n is 7, the file has 14 records and RIP prompt 2 is record 9.
  const std::size_t n = std::max(HighestNumber(ansi), rip ? HighestNumber(*rip) : 0);
  std::vector<std::uint8_t> file((rip ? 2 : 1) * n * PromptRecSize, 0);
  for (const PromptEntry& e : ansi) {
    Put(file, e.number, e.text);
    // The ANSI text goes into the RIP half first; the RIP entries written afterwards replace it
    // where they exist, so this order matters.
    if (rip) Put(file, n + e.number, e.text);
  }
  if (rip) {
    for (const PromptEntry& e : *rip) Put(file, n + e.number, e.text);
  }
  return file;
}

bool ReadPromptRecords(std::span<const std::uint8_t> bytes, std::vector<std::string>& texts,
                       std::string& error) {
  texts.clear();
  // With 161-byte records, 400 bytes hold 2 whole ones and 78 bytes over, so record 3 is reported
  // as cut short.
  if (bytes.size() % PromptRecSize != 0) {
    error = std::to_string(bytes.size()) + " bytes is not a whole number of " +
            std::to_string(PromptRecSize) + "-byte prompt records: record " +
            std::to_string(bytes.size() / PromptRecSize + 1) + " is cut short";
    return false;
  }
  for (std::size_t i = 0; i < bytes.size() / PromptRecSize; ++i) {
    const std::uint8_t* rec = bytes.data() + i * PromptRecSize;
    // The first byte is the text's length. On failure `texts` keeps the records before the bad
    // one.
    if (rec[0] > MaxPromptTextLen) {
      error = "record " + std::to_string(i + 1) + " has a length byte of " + std::to_string(rec[0]) +
              ", above " + std::to_string(MaxPromptTextLen);
      return false;
    }
    texts.emplace_back(reinterpret_cast<const char*>(rec + 1), rec[0]);
  }
  return true;
}

std::vector<std::uint16_t> MissingDoorPrompts(const std::vector<std::string>& texts, std::size_t offset,
                                              std::size_t half_records) {
  std::vector<std::uint16_t> missing;
  for (const TDoorPrompt& p : DoorPrompts()) {
    // Ids count from 1 and `texts` from 0. The half_records test keeps a lookup in the first half
    // from running into the second: with 100 records per half, Id 105 at offset 0 would otherwise
    // find RIP record 5.
    const std::size_t index = offset + p.Id - 1;
    if (p.Id > half_records || index >= texts.size() || texts[index].empty()) missing.push_back(p.Id);
  }
  return missing;
}

}  // namespace qv::tool
