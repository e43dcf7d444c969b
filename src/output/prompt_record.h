// The record layout of the language prompt file QUORVEL.PRM.
//
// The file is a bare sequence of 161-byte records, one prompt text each,
// with no header, index or count. Prompt n (from 1) of the ANSI half is
// record n, at byte (n - 1) * 161. A file that also serves RIP callers holds
// a second half of as many records: with N = file size div 161 div 2, RIP
// prompt n is record N + n. The BBS and its tools write this layout; never
// change it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

namespace qv {

inline constexpr std::size_t MaxPromptTextLen = 160;
inline constexpr std::size_t PromptRecSize = 161;

// TextType: one prompt text as stored, 161 bytes.
//   off size field
//     0    1 len   significant characters, 0..160
//     1  160 data  the characters; bytes past len are kept as read
using TextType = PString<MaxPromptTextLen>;
static_assert(sizeof(TextType) == PromptRecSize);
static_assert(offsetof(TextType, len) == 0);
static_assert(offsetof(TextType, data) == 1);

// Record offset of prompt n's half: 0 for ANSI, N for RIP.
inline constexpr std::uint32_t RipHalfOffset(std::uint64_t file_size) {
  return static_cast<std::uint32_t>(file_size / PromptRecSize / 2);
}

}  // namespace qv
