#include "data/isam/isam_slot_cache.h"

#include <cstring>

#include "data/isam/isam_engine.h"

namespace qv {

namespace {

IsamSlotCopy* Entry(IsamFileBlock& fb, int key, std::int32_t page) {
  if (!fb.UseSlotCopies || key < 1 || static_cast<std::size_t>(key) >= fb.SlotCopies.size()) return nullptr;
  auto& pages = fb.SlotCopies[static_cast<std::size_t>(key)];
  if (page < 1 || static_cast<std::size_t>(page) >= pages.size()) return nullptr;
  IsamSlotCopy* copy = &pages[static_cast<std::size_t>(page)];
  return copy->bytes ? copy : nullptr;
}

std::size_t SlotLen(const IsamFileBlock& fb, int key) {
  return static_cast<std::size_t>(fb.Descr[key].LenRec);
}

}  // namespace

IsamSlotCopy* IsamCachedSlot(IsamFileBlock& fb, int key, std::int32_t page) { return Entry(fb, key, page); }

IsamSlotCopy* IsamRememberSlot(IsamFileBlock& fb, int key, std::int32_t page, const std::uint8_t* slot) {
  if (!fb.UseSlotCopies || !IsamEngine().SlotCache.Enabled || page < 1) return nullptr;
  const std::size_t len = SlotLen(fb, key);
  auto& cache = IsamEngine().SlotCache;
  if (fb.SlotCopies.size() <= static_cast<std::size_t>(key)) {
    fb.SlotCopies.resize(static_cast<std::size_t>(fb.NrOfKeys) + 1);
  }
  auto& pages = fb.SlotCopies[static_cast<std::size_t>(key)];
  if (pages.size() <= static_cast<std::size_t>(page)) pages.resize(static_cast<std::size_t>(page) + 1);
  IsamSlotCopy& copy = pages[static_cast<std::size_t>(page)];
  if (!copy.bytes) {
    if (cache.UsedBytes + len > cache.BudgetBytes) return nullptr;
    copy.bytes = std::make_unique<std::uint8_t[]>(len);
    cache.UsedBytes += len;
  }
  std::memcpy(copy.bytes.get(), slot, len);
  copy.checked = false;
  return &copy;
}

void IsamSlotWritten(IsamFileBlock& fb, int key, std::int32_t page, std::size_t offset, const void* data,
                     std::size_t n, bool ok, bool whole_page) {
  IsamSlotCopy* copy = Entry(fb, key, page);
  if (!copy) return;
  const std::size_t len = SlotLen(fb, key);
  if (ok && offset + n <= len) {
    std::memcpy(copy->bytes.get() + offset, data, n);
    copy->checked = whole_page;
    return;
  }
  copy->bytes.reset();
  copy->checked = false;
  IsamEngine().SlotCache.UsedBytes -= len;
}

void IsamForgetSlots(IsamFileBlock& fb) {
  for (std::size_t k = 0; k < fb.SlotCopies.size(); ++k) {
    for (auto& copy : fb.SlotCopies[k]) {
      if (copy.bytes) IsamEngine().SlotCache.UsedBytes -= SlotLen(fb, static_cast<int>(k));
    }
  }
  fb.SlotCopies.clear();
}

}  // namespace qv
