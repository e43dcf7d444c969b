#include "data/isam/isam_page_codec.h"

#include <cstring>

namespace qv {

const char* IsamUnpackPage(std::span<const std::uint8_t> slot, int KeyLen, std::int32_t NumRec,
                           IsamPage& page) {
  if (slot.size() < IsamPageHeaderLen) return "page slot too short";
  std::uint16_t items = 0;
  std::int32_t bckw = 0;
  std::memcpy(&items, slot.data(), 2);
  std::memcpy(&bckw, slot.data() + 2, 4);
  if (items < 1 || items > PageSize) return "item count out of range";
  const std::size_t item_len = static_cast<std::size_t>(IsamPackedItemLen(KeyLen));
  if (slot.size() < IsamPageHeaderLen + items * item_len) return "page slot too short";
  if (bckw < 0 || bckw > NumRec) return "page reference out of range";
  const bool leaf = bckw == 0;
  page.ItemsOnPage = items;
  page.BckwPageRef = bckw;
  const std::uint8_t* src = slot.data() + IsamPageHeaderLen;
  const std::uint8_t* const end = slot.data() + slot.size();
  for (int i = 0; i < items; ++i, src += item_len) {
    IsamItem& item = page.ItemArray[i];
    // A whole 44-byte copy where the slot has room (the bytes past KeyLen
    // are never looked at and never written back), else the exact length.
    if (end - src >= static_cast<std::ptrdiff_t>(sizeof(IsamItem))) {
      std::memcpy(&item, src, sizeof(IsamItem));
    } else {
      std::memcpy(&item, src, item_len);
    }
    if (item.KeyStr.len > KeyLen) return "key longer than the key length";
    if (item.PageRef < 0 || item.PageRef > NumRec) return "page reference out of range";
    if ((item.PageRef == 0) != leaf) return "leaf and inner references mixed";
  }
  return nullptr;
}

void IsamUnpackCheckedPage(const std::uint8_t* slot, int KeyLen, IsamPage& page) {
  std::memcpy(&page.ItemsOnPage, slot, 2);
  std::memcpy(&page.BckwPageRef, slot + 2, 4);
  const std::size_t item_len = static_cast<std::size_t>(IsamPackedItemLen(KeyLen));
  const std::uint8_t* src = slot + IsamPageHeaderLen;
  // Whole 44-byte items (fixed-size copies) while the slot has room for
  // them; the bytes past KeyLen are never looked at.
  const std::uint8_t* const end = slot + IsamPageLen(KeyLen);
  int i = 0;
  for (; i < page.ItemsOnPage && end - src >= static_cast<std::ptrdiff_t>(sizeof(IsamItem)); ++i, src += item_len) {
    std::memcpy(&page.ItemArray[i], src, sizeof(IsamItem));
  }
  for (; i < page.ItemsOnPage; ++i, src += item_len) std::memcpy(&page.ItemArray[i], src, item_len);
}

std::size_t IsamPackPage(const IsamPage& page, int KeyLen, std::span<std::uint8_t> out) {
  std::memcpy(out.data(), &page.ItemsOnPage, 2);
  std::memcpy(out.data() + 2, &page.BckwPageRef, 4);
  const std::size_t item_len = static_cast<std::size_t>(IsamPackedItemLen(KeyLen));
  std::uint8_t* dst = out.data() + IsamPageHeaderLen;
  const int n = page.ItemsOnPage;
  const std::size_t len = IsamPageHeaderLen + static_cast<std::size_t>(n) * item_len;
  // Whole 44-byte items (fixed-size copies) as long as one ends within the
  // page: what it writes past its own item the following items write over.
  // The rest exactly, so that nothing after the last item changes.
  std::size_t at = IsamPageHeaderLen;
  int i = 0;
  for (; i < n && at + sizeof(IsamItem) <= len; ++i, dst += item_len, at += item_len) {
    std::memcpy(dst, &page.ItemArray[i], sizeof(IsamItem));
  }
  for (; i < n; ++i, dst += item_len) std::memcpy(dst, &page.ItemArray[i], item_len);
  return len;
}

}  // namespace qv
