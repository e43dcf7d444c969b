// Copies of index page slots, clean or dirty.
//
// A clean copy is a slot exactly as the file holds it, so that a miss in the
// page buffer is served without reading the file again. Each write the
// engine makes to a page slot is applied to the copy at the same time (or
// drops it when the write fails), so a clean copy always equals the file's
// bytes. Only file blocks that no other program writes while they are open
// keep clean copies: not under a network (other workstations write the
// index) and not in save mode (the journal repair writes pages behind the
// engine's back).
//
// A dirty copy holds a changed page that left the page buffer and waits for
// the next commit point (isam_page_buffer.h); every block has them, and only
// between two commit points.
//
// This sits below the page buffer and changes none of its rules: the ring
// still holds 8 pages and is replaced least recently used first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/isam/isam_file_block.h"

namespace qv {

struct IsamSlotCacheState {
  bool Enabled = true;  // clean copies are kept
  // Copies, clean and dirty, of all file blocks together.
  std::size_t BudgetBytes = std::size_t{64} << 20;
  std::size_t UsedBytes = 0;
};

// The copy of page `page` of key `key` (clean or dirty), or nullptr.
IsamSlotCopy* IsamCachedSlot(IsamFileBlock& fb, int key, std::int32_t page);
const IsamSlotCopy* IsamPeekSlot(const IsamFileBlock& fb, int key, std::int32_t page);
// Keeps a clean copy of a slot just read whole from the file (if the block
// keeps clean copies and the budget allows); returns it, or nullptr.
IsamSlotCopy* IsamRememberSlot(IsamFileBlock& fb, int key, std::int32_t page, const std::uint8_t* slot);
// A copy for a changed page, made if there is none (its bytes unknown, or
// zero for a slot never used). nullptr only when memory runs out.
IsamSlotCopy* IsamSlotForChange(IsamFileBlock& fb, int key, std::int32_t page, bool never_used);
// Applies a write of `n` bytes at `offset` within the slot: copied when the
// write reached the file, else the copy is dropped. `whole_page`: the write
// is a valid page packed by the engine, so the copy stays checked.
void IsamSlotWritten(IsamFileBlock& fb, int key, std::int32_t page, std::size_t offset, const void* data,
                     std::size_t n, bool ok, bool whole_page);
// The bytes of `copy` are about to change: what was derived from them goes.
void IsamSlotBytesChanged(IsamSlotCopy& copy);
// The key prefixes of a checked copy's items, built on first use.
const std::uint64_t* IsamSlotPrefixes(const IsamFileBlock& fb, int key, IsamSlotCopy& copy);
// Drops the copy of one slot, of every slot of a key, or (key -1) of every
// slot of the block, clean or dirty.
void IsamDropSlot(IsamFileBlock& fb, int key, std::int32_t page);
void IsamDropSlots(IsamFileBlock& fb, int key);
// Drops the clean copies of the block (to make room for dirty ones).
void IsamDropCleanSlots(IsamFileBlock& fb);
// Drops every copy of the block, and what waited for its commit point.
void IsamForgetSlots(IsamFileBlock& fb);

}  // namespace qv
