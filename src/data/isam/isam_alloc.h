// Allocation and release of data records and index pages through the free
// chains, the modification mark, and writing the data-file header and the
// keys' information records back.
//
// Every link taken from a free chain is checked (1..NumRec or -1) before it
// is used: a damaged chain fails with 10170 and is never followed into slot 0
// or past the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/isam/isam_file_block.h"

namespace qv {

// Offset of slot `number` of descriptor `ind` (0 = data file, k = key k).
std::int64_t IsamSlotOffset(const IsamFileBlock& fb, int ind, std::int32_t number);

// Bytes of data slot `ref` from `offset` within it: a write waiting for the
// commit of a save-mode transaction (PendingData) first, else the file.
bool IsamReadDataSlot(IsamFileBlock& fb, std::int32_t ref, std::size_t offset, void* buf, std::size_t n);
// Writes bytes of data slot `ref`. In save mode the journal decides first:
// the slot's bytes from the start of the transaction are kept, and the write
// waits in PendingData for the commit. `releasing`: the write is the link
// of a slot going onto the free chain.
bool IsamWriteDataSlot(IsamFileBlock& fb, std::int32_t ref, std::size_t offset, const void* buf, std::size_t n,
                       bool releasing = false);

// Journals information record `ind` in save mode before it changes.
bool IsamBeforeInfoRecChange(IsamFileBlock& fb, int ind);

// IsamNewRec: the next free slot of `ind`, from the chain or the end. For an
// index page beyond MaxPages the index file grows by a zero block, at the
// next commit point (before any page is written there); `grew` says so.
bool IsamNewRec(IsamFileBlock& fb, int ind, std::int32_t& number, bool* grew = nullptr);

// Walks the free chain of `ind` once per loading of its record: every link
// in 1..NumRec, exactly NumberFree slots, ending with -1 (so no cycle). At
// most NumberFree + 1 reads, and NumberFree <= NumRec. Fails with 10170.
bool IsamValidateFreeChain(IsamFileBlock& fb, int ind);

// IsamDeleteRecOrPage: puts slot `number` at the head of the chain. A buffered
// copy of a released page is dropped (never written over the link).
bool IsamDeleteRecOrPage(IsamFileBlock& fb, int ind, std::int32_t number);

// Sets the modification mark (byte 20 of the data file) at the first buffered
// change since opening or locking, unless in save mode.
bool IsamMarkDataBuffered(IsamFileBlock& fb);
// A network block in which an operation found damage (10170): the block
// keeps its mark from now on (Damaged), and the mark goes to the data file
// at once, while the operation still holds its part of the flag-set area.
// So no unlock of this workstation clears it, and every other
// workstation's next lock and every later opener refuse the block with
// 10010. The status of the operation is left as it was; a block opened
// read-only only remembers the damage.
void IsamMarkDamaged(IsamFileBlock& fb);
// The mark as the data file holds it now (false: it could not be read).
bool IsamReadMark(IsamFileBlock& fb, std::uint8_t& mark);

// The information record of key `key` as it is written to block 0.
IsamInfoRec IsamInfoRecOf(const IsamDatIndDescr& d);
bool IsamWriteInfoRec(IsamFileBlock& fb, int key);
// Writes the whole 21-byte header of the data file with the given mark.
bool IsamWriteDataHeader(IsamFileBlock& fb, std::uint8_t mark = 0);

}  // namespace qv
