// Copies of index page slots exactly as the file holds them, so that a miss
// in the page buffer is served without reading the file again.
//
// This sits below the page buffer and changes none of its rules: the ring
// still holds 8 pages, is replaced least recently used first, and writes an
// updated page back exactly when it did before. Each write the engine makes
// to a page slot is applied to the copy at the same time (or drops it when
// the write fails), so a copy always equals the file's bytes.
//
// Only file blocks that no other program writes while they are open use it:
// not under a network (other workstations write the index) and not in save
// mode (the journal repair writes pages behind the engine's back).
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/isam/isam_file_block.h"

namespace qv {

struct IsamSlotCacheState {
  bool Enabled = true;
  std::size_t BudgetBytes = std::size_t{64} << 20;  // all file blocks together
  std::size_t UsedBytes = 0;
};

// The copy of page `page` of key `key`, or nullptr.
IsamSlotCopy* IsamCachedSlot(IsamFileBlock& fb, int key, std::int32_t page);
// Keeps a copy of a slot just read whole from the file (if the budget
// allows); returns it, or nullptr.
IsamSlotCopy* IsamRememberSlot(IsamFileBlock& fb, int key, std::int32_t page, const std::uint8_t* slot);
// Applies a write of `n` bytes at `offset` within the slot: copied when the
// write reached the file, else the copy is dropped. `whole_page`: the write
// is a valid page packed by the engine, so the copy stays checked.
void IsamSlotWritten(IsamFileBlock& fb, int key, std::int32_t page, std::size_t offset, const void* data,
                     std::size_t n, bool ok, bool whole_page);
// Drops every copy of the block.
void IsamForgetSlots(IsamFileBlock& fb);

}  // namespace qv
