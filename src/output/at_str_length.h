// The visible length of a text: how many characters of it reach the
// caller's screen once colour codes, @SUB1@ to @SUB10@ and hot-region
// markup are taken out. The more prompts use it to erase what they wrote.
//
// Other @-variables count with their full text (name and both "@"), since
// their expansion is not known here.
//
// Must never: expand anything or look at any state.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

enum class TAtState : std::uint8_t { atNone, atAt, atRipLen, atRipText };

// At most 255 (the length of the longest string).
std::uint8_t AtStrLength(std::string_view S);

}  // namespace qv
