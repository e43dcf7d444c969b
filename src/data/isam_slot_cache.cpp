/*
 * Keeps whole index slots as plain byte arrays, so that a slot read once can be served again from
 * memory. IsamRememberSlot stores what was read, IsamCachedSlot finds it, and IsamSlotWritten
 * patches it along with the file. A null pointer in fb.SlotCopies means no copy, and UsedBytes
 * must change whenever such a pointer is filled or emptied.
 */
#include "data/isam_slot_cache.h"

#include <cstring>

#include "data/isam_engine.h"

namespace qv {

namespace {

// Returns the place, which may still be empty, so callers test both the result and the pointer in
// it.
std::unique_ptr<std::uint8_t[]>* Entry(IsamFileBlock& fb, int key, std::int32_t page) {
  if (!fb.UseSlotCopies || key < 1 || static_cast<std::size_t>(key) >= fb.SlotCopies.size()) return nullptr;
  auto& pages = fb.SlotCopies[static_cast<std::size_t>(key)];
  if (page < 1 || static_cast<std::size_t>(page) >= pages.size()) return nullptr;
  return &pages[static_cast<std::size_t>(page)];
}

std::size_t SlotLen(const IsamFileBlock& fb, int key) {
  return static_cast<std::size_t>(fb.Descr[key].LenRec);
}

}  // namespace

const std::uint8_t* IsamCachedSlot(const IsamFileBlock& fb, int key, std::int32_t page) {
  auto* e = Entry(const_cast<IsamFileBlock&>(fb), key, page);
  return e ? e->get() : nullptr;
}

void IsamRememberSlot(IsamFileBlock& fb, int key, std::int32_t page, const std::uint8_t* slot) {
  if (!fb.UseSlotCopies || !IsamEngine.SlotCache.Enabled || page < 1) return;
  const std::size_t len = SlotLen(fb, key);
  auto& cache = IsamEngine.SlotCache;
  if (cache.UsedBytes + len > cache.BudgetBytes) return;
  if (fb.SlotCopies.size() <= static_cast<std::size_t>(key))
    fb.SlotCopies.resize(static_cast<std::size_t>(fb.NrOfKeys) + 1);
  auto& pages = fb.SlotCopies[static_cast<std::size_t>(key)];
  if (pages.size() <= static_cast<std::size_t>(page)) pages.resize(static_cast<std::size_t>(page) + 1);
  auto& copy = pages[static_cast<std::size_t>(page)];
  // Charged only when the array is made; a slot remembered again overwrites its old bytes.
  if (!copy) {
    copy = std::make_unique<std::uint8_t[]>(len);
    cache.UsedBytes += len;
  }
  std::memcpy(copy.get(), slot, len);
}

void IsamSlotWritten(IsamFileBlock& fb, int key, std::int32_t page, std::size_t offset, const void* data,
                     std::size_t n, bool ok) {
  auto* e = Entry(fb, key, page);
  if (!e || !*e) return;
  const std::size_t len = SlotLen(fb, key);
  // A copy is patched only if the write succeeded and fits in the slot; otherwise it is dropped
  // and its length refunded.
  if (ok && offset + n <= len) {
    std::memcpy(e->get() + offset, data, n);
    return;
  }
  e->reset();
  IsamEngine.SlotCache.UsedBytes -= len;
}

void IsamForgetSlots(IsamFileBlock& fb) {
  for (std::size_t k = 0; k < fb.SlotCopies.size(); ++k) {
    for (auto& copy : fb.SlotCopies[k]) {
      // Refunded here because the clear below frees the arrays without touching UsedBytes.
      if (copy) IsamEngine.SlotCache.UsedBytes -= SlotLen(fb, static_cast<int>(k));
    }
  }
  fb.SlotCopies.clear();
}

}  // namespace qv
