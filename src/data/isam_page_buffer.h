// The page buffer: a ring of exactly MaxHeight (8) unpacked pages shared by
// every open file block, replaced least recently used first.
//
// Rules kept here (other programs' files depend on the resulting writes):
//   - a hit becomes the most recently used entry;
//   - a miss takes the least recently used entry, writes it back first when
//     updated, reads the page's whole slot and unpacks it;
//   - an updated page is written (packed, only its items) when it is evicted
//     or when its file block is flushed, never otherwise;
//   - a destructive flush detaches the block's entries and moves them to the
//     least recently used end.
// A pointer returned by IsamGetPage/IsamNewPage stays valid while fewer than
// MaxHeight other pages are fetched after it: the engine never holds more
// than four pages at once, so the pages of one B-tree step are all valid.
#pragma once

#include <cstdint>
#include <vector>

#include "data/isam_file_block.h"
#include "data/isam_format.h"

namespace qv {

struct IsamRingBufferRec {
  IsamPage Page;
  IsamFileBlock* IFBPtr = nullptr;  // owning file block; nullptr = free entry
  std::int32_t PageNo = 0;
  int KeyNr = 0;
  bool UpDated = false;
  bool SaveBuffered = false;
  std::uint64_t LastUse = 0;  // recency stamp; free entries are 0 (least recent)
};

struct IsamPageBuffer {
  std::vector<IsamRingBufferRec> Ring;
  std::uint64_t UseCounter = 0;
  IsamRingBufferRec* LastHit = nullptr;  // looked at first: walks hit one page many times
};

// Allocates the ring (entries free). Fewer than MaxHeight entries are refused.
bool IsamAllocPageBuffer(IsamPageBuffer& buffer, int entries);

// Page `page` of key `key`, loaded if needed. nullptr on failure (IsamError
// set: 10170 for a page number outside 1..NumRec or a damaged page).
IsamRingBufferRec* IsamGetPage(IsamFileBlock& fb, int key, std::int32_t page);

// A new empty page of key `key` from the free chain or the end of the file.
IsamRingBufferRec* IsamNewPage(IsamFileBlock& fb, int key);

// Marks a buffered page as about to change: journals it in save mode and
// sets UpDated. Call before changing the page.
bool IsamTouchPage(IsamFileBlock& fb, IsamRingBufferRec& entry);

// Writes back every updated page of `fb`; `destructive` also detaches them.
bool IsamFlushPages(IsamFileBlock& fb, bool destructive);

// Forgets pages without writing them: all pages of `fb` (key -1), of one
// key, or one page.
void IsamDropPages(IsamFileBlock& fb, int key);
void IsamDropPage(IsamFileBlock& fb, int key, std::int32_t page);

// The buffered copy of a page, without touching the recency order (for the
// consistency walker); nullptr when not buffered.
const IsamRingBufferRec* IsamPeekPage(const IsamFileBlock& fb, int key, std::int32_t page);

}  // namespace qv
