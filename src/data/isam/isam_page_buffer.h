// The page buffer: a ring of exactly MaxHeight (8) unpacked pages shared by
// every open file block, replaced least recently used first.
//
// Rules kept here (other programs' files depend on the resulting writes):
//   - a hit becomes the most recently used entry;
//   - a miss takes the least recently used entry (holding it first when
//     updated), reads the page's whole slot and unpacks it;
//   - an updated page that leaves the ring is held in a dirty copy of its
//     slot (isam_slot_cache.h); a miss on it is served from there;
//   - the held pages of a block are written at its commit points, when it is
//     flushed (close; unlock under a network; the end of a save-mode
//     transaction), in file order, adjacent slots in one write; and before
//     that only when the copies would outgrow their budget;
//   - a page is written as its items only, or as its whole slot when the
//     bytes after its items are the file's own (so they stay as they are);
//   - a destructive flush detaches the block's entries and moves them to the
//     least recently used end.
// A pointer returned by IsamGetPage/IsamNewPage stays valid while fewer than
// MaxHeight other pages are fetched after it: the engine never holds more
// than four pages at once, so the pages of one B-tree step are all valid.
//
// Reading operations may take a page without unpacking it (IsamGetPageView):
// the entry then points at the checked copy of the slot (isam_slot_cache.h)
// and is unpacked only when something needs the IsamPage itself. The entry
// is taken, replaced and written back exactly as any other.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "data/isam/isam_file_block.h"
#include "data/isam/isam_format.h"

namespace qv {

struct IsamRingBufferRec {
  // The page; while `Packed` is set only its header is filled in and the
  // items are those of the packed slot bytes at `Packed`.
  IsamPage Page;
  const std::uint8_t* Packed = nullptr;
  const std::uint64_t* Prefixes = nullptr;  // with Packed: the items' key prefixes, if built
  IsamFileBlock* IFBPtr = nullptr;  // owning file block; nullptr = free entry
  std::int32_t PageNo = 0;
  int KeyNr = 0;
  bool UpDated = false;
  bool SaveBuffered = false;
  bool NeverUsed = false;  // a new page whose slot the file grows to: zero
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
// The same for reading only: the entry may stay packed (read it through
// IsamPageView). The buffer's order and contents change exactly as above.
IsamRingBufferRec* IsamGetPageView(IsamFileBlock& fb, int key, std::int32_t page);

// Read access to the items of a buffered page, packed or not: both layouts
// keep DataRef, PageRef and the key string at the same offsets of an item
// and differ only in the distance between items.
struct IsamPageView {
  const std::uint8_t* items;  // item 1
  std::size_t stride;
  int ItemsOnPage;
  std::int32_t BckwPageRef;
  const std::uint64_t* prefixes;  // the items' key prefixes, or nullptr

  IsamPageView(const IsamRingBufferRec& e, int KeyLen)
      : items(e.Packed ? e.Packed + IsamPageHeaderLen
                       : reinterpret_cast<const std::uint8_t*>(e.Page.ItemArray)),
        stride(e.Packed ? static_cast<std::size_t>(IsamPackedItemLen(KeyLen)) : sizeof(IsamItem)),
        ItemsOnPage(e.Page.ItemsOnPage),
        BckwPageRef(e.Page.BckwPageRef),
        prefixes(e.Packed ? e.Prefixes : nullptr) {}

  const std::uint8_t* At(int i) const { return items + static_cast<std::size_t>(i - 1) * stride; }
  std::int32_t DataRef(int i) const {
    std::int32_t v;
    std::memcpy(&v, At(i), 4);
    return v;
  }
  std::int32_t PageRef(int i) const {
    std::int32_t v;
    std::memcpy(&v, At(i) + 4, 4);
    return v;
  }
  std::int32_t Child(int i) const { return i == 0 ? BckwPageRef : PageRef(i); }
  std::string_view Key(int i) const {
    const std::uint8_t* p = At(i) + IsamItemHeaderLen;
    return {reinterpret_cast<const char*>(p + 1), p[0]};
  }
};

// A new empty page of key `key` from the free chain or the end of the file.
IsamRingBufferRec* IsamNewPage(IsamFileBlock& fb, int key);

// Puts `item` after item R of a page with room that the entry holds packed
// over its slot's copy, in the copy itself (which becomes the held page,
// as if the page had been changed unpacked and left the ring). Not in save
// mode, where the journal takes the page first. False (and nothing done)
// when the entry is not packed or the block is in save mode.
bool IsamInsertPacked(IsamFileBlock& fb, IsamRingBufferRec& e, int R, const IsamItem& item);

// Unpacks an entry left packed by IsamGetPageView.
bool IsamMaterializePage(IsamRingBufferRec& e);

// Marks a buffered page as about to change: journals it in save mode and
// sets UpDated. Call before changing the page.
bool IsamTouchPage(IsamFileBlock& fb, IsamRingBufferRec& entry);

// Writes back every updated page of `fb` (in the ring or held): a commit
// point. `destructive` also detaches its entries.
bool IsamFlushPages(IsamFileBlock& fb, bool destructive);

// Forgets pages without writing them: all pages of `fb` (key -1), of one
// key (with the copies of their slots), or one page of the ring.
void IsamDropPages(IsamFileBlock& fb, int key);
void IsamDropPage(IsamFileBlock& fb, int key, std::int32_t page);

// The buffered copy of a page, without touching the recency order (for the
// consistency walker); nullptr when not buffered.
const IsamRingBufferRec* IsamPeekPage(const IsamFileBlock& fb, int key, std::int32_t page);

}  // namespace qv
