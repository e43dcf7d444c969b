/*
 * Tests and changes single bits in two kinds of store: flag words inside the visit state, reached
 * through Visit() on each call, and byte arrays handed in by the caller. The word tests share
 * AllSet; the array operations share Locate, which turns an element number into a byte index and a
 * mask.
 */
#include "records/flags.h"

#include <cstddef>

#include "records/visit_state.h"

namespace qv {

namespace {

// Word 5 passes mask 4 but fails mask 6, as bit 2 is missing; mask 0 passes for any word.
bool AllSet(std::int32_t word, std::int32_t mask) { return (word & mask) == mask; }

// The byte and bit of an element, or false when it lies outside the array.
bool Locate(std::size_t array_size, int element, std::size_t& byte, std::uint8_t& bit) {
  if (element < 0) return false;
  byte = static_cast<std::size_t>(element) / 8;
  // In a two-byte array, element 10 gives byte 1 and mask 4, while element 16 is refused.
  if (byte >= array_size) return false;
  bit = static_cast<std::uint8_t>(1u << (element % 8));
  return true;
}

}  // namespace

bool gfFlagSet(std::int32_t mask) { return AllSet(Visit().GlobalFlags, mask); }
void gfFlagOn(std::int32_t mask) { Visit().GlobalFlags |= mask; }
void gfClearFlag(std::int32_t mask) { Visit().GlobalFlags &= ~mask; }

bool niFlagSet(std::int32_t mask) { return AllSet(Visit().NInfo.nFlags, mask); }
void niFlagOn(std::int32_t mask) { Visit().NInfo.nFlags |= mask; }
void niClearFlag(std::int32_t mask) { Visit().NInfo.nFlags &= ~mask; }
void niToggleFlag(std::int32_t mask) { Visit().NInfo.nFlags ^= mask; }

bool mqFlagSet(std::int32_t mask) { return AllSet(Visit().MqConfig.MqFlags, mask); }
void mqClearFlag(std::int32_t mask) { Visit().MqConfig.MqFlags &= ~mask; }

bool uFlagSet(std::int32_t mask) { return AllSet(Visit().User.UFlags, mask); }
void uFlagOn(std::int32_t mask) { Visit().User.UFlags |= mask; }

bool bsBitIsSet(std::span<const std::uint8_t> array, int element) {
  std::size_t byte;
  std::uint8_t bit;
  // Locate has to run first: when it fails, bit is left unset and the && skips the array read.
  return Locate(array.size(), element, byte, bit) && (array[byte] & bit) != 0;
}

void bsSetBit(std::span<std::uint8_t> array, int element) {
  std::size_t byte;
  std::uint8_t bit;
  if (Locate(array.size(), element, byte, bit)) array[byte] |= bit;
}

void bsClearBit(std::span<std::uint8_t> array, int element) {
  std::size_t byte;
  std::uint8_t bit;
  if (Locate(array.size(), element, byte, bit)) array[byte] &= static_cast<std::uint8_t>(~bit);
}

}  // namespace qv
