// Prompt entries to the bytes of a prompt file and back (layout in
// output/prompt_record.h). Pure: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "prompts_source.h"

namespace qv::tool {

// The file for `ansi` alone: records 1 to the highest number given, the
// prompts not given left empty. With `rip` the file has two halves of N
// records, N the highest number of either; a prompt the RIP source does not
// give takes its ANSI text, so a RIP source need only hold what differs.
std::vector<std::uint8_t> BuildPromptFile(const std::vector<PromptEntry>& ansi,
                                          const std::vector<PromptEntry>* rip);

// The texts of the records, index 0 = record 1. False with `error` when the
// bytes are not whole 161-byte records or a record's length byte is above 160.
bool ReadPromptRecords(std::span<const std::uint8_t> bytes, std::vector<std::string>& texts,
                       std::string& error);

// The door prompts that have no text in the half starting after record
// `offset` of `texts` (beyond its end, or empty).
std::vector<std::uint16_t> MissingDoorPrompts(const std::vector<std::string>& texts, std::size_t offset,
                                              std::size_t half_records);

}  // namespace qv::tool
