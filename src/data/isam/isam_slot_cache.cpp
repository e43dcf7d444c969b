/*
 * Holds index page slots in memory, one place per key and page in fb.SlotCopies, and charges slot
 * bytes and derived key prefixes to the engine-wide UsedBytes. Slots read from the file enter
 * through IsamRememberSlot, which the budget can refuse; changed pages get theirs from
 * IsamSlotForChange, which it cannot. IsamSlotWritten keeps a clean copy in step with the file,
 * and the drop functions release through Free, which refunds the charge. Code that changes a
 * copy's bytes must call IsamSlotBytesChanged, or searches would use stale prefixes.
 */
#include "data/isam/isam_slot_cache.h"

#include <cstring>

#include "data/isam/isam_engine.h"
#include "data/isam/isam_keys.h"

namespace qv {

namespace {

std::size_t SlotLen(const IsamFileBlock& fb, int key) { return static_cast<std::size_t>(fb.Descr[key].LenRec); }

// Keys and pages count from 1, so index 0 is refused. A place without bytes counts as no copy.
IsamSlotCopy* Entry(IsamFileBlock& fb, int key, std::int32_t page) {
  if (key < 1 || static_cast<std::size_t>(key) >= fb.SlotCopies.size()) return nullptr;
  auto& pages = fb.SlotCopies[static_cast<std::size_t>(key)];
  if (page < 1 || static_cast<std::size_t>(page) >= pages.size()) return nullptr;
  IsamSlotCopy* copy = &pages[static_cast<std::size_t>(page)];
  return copy->bytes ? copy : nullptr;
}

// The place of a copy, made empty if there is none yet.
IsamSlotCopy& Place(IsamFileBlock& fb, int key, std::int32_t page) {
  if (fb.SlotCopies.size() <= static_cast<std::size_t>(key)) {
    fb.SlotCopies.resize(static_cast<std::size_t>(fb.NrOfKeys) + 1);
  }
  auto& pages = fb.SlotCopies[static_cast<std::size_t>(key)];
  if (pages.size() <= static_cast<std::size_t>(page)) pages.resize(static_cast<std::size_t>(page) + 1);
  return pages[static_cast<std::size_t>(page)];
}

// Room for PageSize prefixes however few items the page holds, so the charge and the refund are
// the same amount.
constexpr std::size_t kPrefixBytes = PageSize * sizeof(std::uint64_t);

void FreePrefixes(IsamSlotCopy& copy);

void Free(IsamFileBlock& fb, int key, IsamSlotCopy& copy) {
  if (!copy.bytes) return;
  FreePrefixes(copy);
  copy.bytes.reset();
  copy.checked = false;
  copy.dirty = false;
  IsamEngine().SlotCache.UsedBytes -= SlotLen(fb, key);
}

}  // namespace

IsamSlotCopy* IsamCachedSlot(IsamFileBlock& fb, int key, std::int32_t page) { return Entry(fb, key, page); }

// The prefix array stays allocated and charged; only its contents become invalid, and the count of
// searches starts again.
void IsamSlotBytesChanged(IsamSlotCopy& copy) {
  copy.prefixes_valid = false;
  copy.searched = 0;
}

namespace {

void FreePrefixes(IsamSlotCopy& copy) {
  IsamSlotBytesChanged(copy);
  if (!copy.prefixes) return;
  copy.prefixes.reset();
  IsamEngine().SlotCache.UsedBytes -= kPrefixBytes;
}

// A page searched once after a change (the usual lot of a page being
// written) is not worth its prefixes; one searched again is.
constexpr std::uint8_t kSearchesBeforePrefixes = 2;

}  // namespace

const std::uint64_t* IsamSlotPrefixes(const IsamFileBlock& fb, int key, IsamSlotCopy& copy) {
  if (copy.prefixes_valid) return copy.prefixes.get();
  // An unchecked copy is turned away before its search is counted, because the build below takes
  // the item count and key lengths from the bytes. After a change the first search makes searched
  // 1 and gets nullptr; the second makes it 2 and builds.
  if (!copy.checked || ++copy.searched < kSearchesBeforePrefixes) return nullptr;
  std::uint16_t n = 0;
  std::memcpy(&n, copy.bytes.get(), 2);
  const std::size_t item_len = static_cast<std::size_t>(IsamPackedItemLen(fb.Descr[key].KeyLen));
  if (!copy.prefixes) {
    copy.prefixes = std::make_unique_for_overwrite<std::uint64_t[]>(PageSize);
    IsamEngine().SlotCache.UsedBytes += kPrefixBytes;
  }
  copy.prefixes_valid = true;
  // Points at the first item's key: item[0] is its length, the characters follow, and item_len
  // leads to the same place in the next item.
  const std::uint8_t* item = copy.bytes.get() + IsamPageHeaderLen + IsamItemHeaderLen;
  for (int i = 0; i < n && i < PageSize; ++i, item += item_len) {
    copy.prefixes[static_cast<std::size_t>(i)] =
        IsamKeyPrefix(std::string_view(reinterpret_cast<const char*>(item + 1), item[0]));
  }
  return copy.prefixes.get();
}

const IsamSlotCopy* IsamPeekSlot(const IsamFileBlock& fb, int key, std::int32_t page) {
  return Entry(const_cast<IsamFileBlock&>(fb), key, page);
}

IsamSlotCopy* IsamRememberSlot(IsamFileBlock& fb, int key, std::int32_t page, const std::uint8_t* slot) {
  if (!fb.UseSlotCopies || !IsamEngine().SlotCache.Enabled || page < 1) return nullptr;
  const std::size_t len = SlotLen(fb, key);
  auto& cache = IsamEngine().SlotCache;
  IsamSlotCopy& copy = Place(fb, key, page);
  if (copy.dirty) return &copy;  // newer than the file
  if (!copy.bytes) {
    // Only a new copy asks the budget; refilling an existing one costs nothing more. With a budget
    // of 67108864 and 67108000 used, a slot of 1000 bytes is refused.
    if (cache.UsedBytes + len > cache.BudgetBytes) return nullptr;
    copy.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(len);  // copied over next
    cache.UsedBytes += len;
  }
  IsamSlotBytesChanged(copy);
  std::memcpy(copy.bytes.get(), slot, len);
  copy.checked = false;
  copy.file_from = 0;
  return &copy;
}

// An existing copy comes back untouched, clean or dirty. A new one is charged without a budget
// test and is not yet marked dirty; that is left to the caller.
IsamSlotCopy* IsamSlotForChange(IsamFileBlock& fb, int key, std::int32_t page, bool never_used) {
  if (page < 1) return nullptr;
  IsamSlotCopy& copy = Place(fb, key, page);
  if (copy.bytes) return &copy;
  const std::size_t len = SlotLen(fb, key);
  copy.bytes = std::make_unique<std::uint8_t[]>(len);  // zeros
  IsamEngine().SlotCache.UsedBytes += len;
  copy.checked = false;
  copy.dirty = false;
  // A slot never used is zero in the file (once the file has grown to it);
  // of any other the file's bytes are not known here.
  copy.file_from = never_used ? 0 : static_cast<std::uint32_t>(len);
  return &copy;
}

void IsamSlotWritten(IsamFileBlock& fb, int key, std::int32_t page, std::size_t offset, const void* data,
                     std::size_t n, bool ok, bool whole_page) {
  IsamSlotCopy* copy = Entry(fb, key, page);
  if (!copy) return;
  const std::size_t len = SlotLen(fb, key);
  // After a failed write the file's bytes are uncertain, so the copy is dropped instead of
  // patched. A write that would run past the slot, or one that meets a dirty copy, ends the same
  // way.
  if (ok && offset + n <= len && !copy->dirty) {
    IsamSlotBytesChanged(*copy);
    std::memcpy(copy->bytes.get() + offset, data, n);
    copy->checked = whole_page;
    return;
  }
  Free(fb, key, *copy);
}

void IsamDropSlot(IsamFileBlock& fb, int key, std::int32_t page) {
  if (IsamSlotCopy* copy = Entry(fb, key, page)) Free(fb, key, *copy);
}

void IsamDropSlots(IsamFileBlock& fb, int key) {
  for (std::size_t k = 0; k < fb.SlotCopies.size(); ++k) {
    if (key >= 0 && static_cast<int>(k) != key) continue;
    for (auto& copy : fb.SlotCopies[k]) Free(fb, static_cast<int>(k), copy);
  }
}

// Dirty copies stay, since they hold changes the file does not have yet.
void IsamDropCleanSlots(IsamFileBlock& fb) {
  for (std::size_t k = 0; k < fb.SlotCopies.size(); ++k) {
    for (auto& copy : fb.SlotCopies[k]) {
      if (!copy.dirty) Free(fb, static_cast<int>(k), copy);
    }
  }
}

void IsamForgetSlots(IsamFileBlock& fb) {
  // Must come before the clear: destroying the places would free the memory but leave UsedBytes
  // too high.
  IsamDropSlots(fb, -1);
  fb.SlotCopies.clear();
  fb.DirtySlots.clear();
  fb.IxGrowTo = 0;
}

}  // namespace qv
