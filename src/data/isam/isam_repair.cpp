// IsamRepairFileBlock: puts a file block back to the state before the
// save-mode transaction that a failing writer left half done, by writing the
// journal's before-images back in file order (isam_net.h, invariants 5-7),
// then the data slots kept behind the journal's end entry.
//
// Every entry is checked against the block before it is applied: a journal
// that does not belong to this block fails with 10180 rather than writing
// foreign bytes into it. Applying a journal twice gives the same files, so a
// repair that failed half-way is simply run again later.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "data/isam/isam_io.h"
#include "data/isam/isam_net_internal.h"
#include "data/isam/isam_page_buffer.h"
#include "data/isam/isam_page_codec.h"

namespace qv::isamnet {

namespace {

// An information-record entry: re-link the slot the operation took from the
// free chain, then restore the record (unless the entry only re-links).
bool ApplyInfoRecEntry(IsamFileBlock& fb, const std::uint8_t* e) {
  const int ind = U16At(e + 2);
  if (ind > fb.NrOfKeys) return IsamFail(kIsamRepairFailed);
  SavedInfoRec bir{};
  std::memcpy(bir.data(), e + 4, bir.size());
  const std::int32_t sff = S32At(e + kInfoRecEntrySffAt);
  const bool relink_only = bir[kRelinkOnlyAt] == kRelinkOnlyMark;
  if (sff != kNoFreeSlotTaken) {
    // Both records keep FirstFree at 0 and NumRec at 8.
    const std::int32_t slot = S32At(bir.data());
    const std::int32_t num_rec = S32At(bir.data() + 8);
    // A data slot re-linked alone may get back any first four bytes: those
    // of a record that the transaction released.
    const bool any_bytes = relink_only && ind == 0;
    if (slot < 1 || slot > num_rec || (!any_bytes && sff != IsamNoLink && (sff < 1 || sff > num_rec))) {
      return IsamFail(kIsamRepairFailed);
    }
    const std::int64_t at = ind == 0 ? fb.RecOffset(slot) : fb.PageOffset(ind, slot);
    if (!IsamWriteAt(ind == 0 ? *fb.DatF : *fb.IxF, at, &sff, sizeof sff)) return false;
  }
  if (relink_only) return true;
  return IsamRestoreInfoRec(fb, ind, bir);
}

// A page entry of `n` items: the page goes back with its items, count and
// BckwPageRef. The page must exist in the index file and decode as a page.
bool ApplyPageEntry(IsamFileBlock& fb, const std::uint8_t* e, int n, std::int64_t ix_size) {
  const int key = U16At(e + 2);
  const IsamDatIndDescr& d = fb.Descr[static_cast<std::size_t>(key)];
  const std::size_t items_len =
      static_cast<std::size_t>(n) * static_cast<std::size_t>(IsamPackedItemLen(d.KeyLen));
  const std::int32_t page = S32At(e + kPageEntryHeadLen + items_len);
  const std::int32_t bckw = S32At(e + kPageEntryHeadLen + items_len + 4);
  if (page < 1 || fb.PageOffset(key, page) + d.LenRec > ix_size) return IsamFail(kIsamRepairFailed);
  std::array<std::uint8_t, sizeof(IsamPage)> slot{};
  const std::uint16_t count = static_cast<std::uint16_t>(n);
  std::memcpy(slot.data(), &count, 2);
  std::memcpy(slot.data() + 2, &bckw, 4);
  std::memcpy(slot.data() + IsamPageHeaderLen, e + kPageEntryHeadLen, items_len);
  const std::size_t len = IsamPageHeaderLen + items_len;
  const auto pages_in_file = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(ix_size / fb.BlockLen - 1, 0, std::numeric_limits<std::int32_t>::max()));
  IsamPage check;
  if (IsamUnpackPage(std::span(slot.data(), len), d.KeyLen, pages_in_file, check) != nullptr) {
    return IsamFail(kIsamRepairFailed);
  }
  return IsamWriteAt(*fb.IxF, fb.PageOffset(key, page), slot.data(), len);
}

// The data slots kept behind the end entry at `pos` (isam_net_internal.h).
// Anything else there, or a part written when the writer died (before it
// wrote over any slot), is not this engine's and is left alone. The slots
// go back within the data file as the information records now give it.
bool ApplyDataImages(IsamFileBlock& fb, std::int64_t pos, std::int64_t size) {
  std::array<std::uint8_t, kDataImagesHeadLen> head{};
  if (pos + static_cast<std::int64_t>(head.size()) > size) return true;
  if (!IsamReadAt(*fb.DiaF, pos, head.data(), head.size())) return false;
  std::uint32_t tag = 0;
  std::uint32_t count = 0;
  std::uint32_t len = 0;
  std::memcpy(&tag, head.data(), 4);
  std::memcpy(&count, head.data() + 4, 4);
  std::memcpy(&len, head.data() + 8, 4);
  if (tag != kDataImagesTag) return true;
  if (len != static_cast<std::uint32_t>(fb.Descr[0].LenRec)) return IsamFail(kIsamRepairFailed);
  const std::int64_t each = 4 + static_cast<std::int64_t>(len);
  pos += static_cast<std::int64_t>(head.size());
  if ((size - pos) / each < static_cast<std::int64_t>(count)) return true;
  std::vector<std::uint8_t> slot(4 + len);
  for (std::uint32_t i = 0; i < count; ++i, pos += each) {
    if (!IsamReadAt(*fb.DiaF, pos, slot.data(), slot.size())) return false;
    const std::int32_t ref = S32At(slot.data());
    if (ref < 1 || ref > fb.Descr[0].NumRec) return IsamFail(kIsamRepairFailed);
    if (!IsamWriteAt(*fb.DatF, fb.RecOffset(ref), slot.data() + 4, len)) return false;
  }
  return true;
}

}  // namespace

bool IsamCommit(platform::File& f) {
  if (const int rc = f.Sync(); rc != platform::kDosOk) return IsamFailDos(rc, IsamDosOp::kWrite);
  return true;
}

bool IsamJournalPending(IsamFileBlock& fb, bool& pending) {
  pending = false;
  std::int64_t size = 0;
  if (!IsamFileSize(*fb.DiaF, size)) return false;
  if (size < 3) return true;
  std::uint16_t word = 0;
  if (!IsamReadAt(*fb.DiaF, 1, &word, sizeof word)) return false;
  pending = word != IsamDiaFlagSetMark;
  return true;
}

bool IsamRepairFileBlock(IsamFileBlock& fb) {
  if (fb.ReadOnlyFB) return IsamFail(kIsamNoRepairReadOnly);
  if (!fb.DiaF) return IsamFail(kIsamRepairFailed);
  // Pages in the buffer may be newer than their before-images.
  IsamDropPages(fb, -1);
  const std::uint8_t byte0 = 0;
  if (!IsamWriteAt(*fb.DiaF, 0, &byte0, 1)) return false;
  std::int64_t size = 0;
  std::int64_t ix_size = 0;
  if (!IsamFileSize(*fb.DiaF, size)) return false;
  if (fb.IxF && !IsamFileSize(*fb.IxF, ix_size)) return false;

  fb.PendingData.clear();
  std::vector<std::uint8_t> entry;
  for (std::int64_t pos = 1; pos + 2 <= size;) {
    std::uint16_t type = 0;
    if (!IsamReadAt(*fb.DiaF, pos, &type, sizeof type)) return false;
    if (type == IsamDiaFlagSetMark) {
      if (!ApplyDataImages(fb, pos + 2, size)) return false;
      break;
    }
    std::size_t len = 0;
    if (type == IsamJournalInfoRec) {
      len = kInfoRecEntryLen;
    } else if (type >= 1 && type <= PageSize) {
      std::uint16_t key = 0;
      if (pos + 4 > size) break;
      if (!IsamReadAt(*fb.DiaF, pos + 2, &key, sizeof key)) return false;
      if (key < 1 || key > fb.NrOfKeys) return IsamFail(kIsamRepairFailed);
      len = PageEntryLen(type, fb.Descr[key].KeyLen);
    } else {
      return IsamFail(kIsamRepairFailed);
    }
    // A torn last entry: the writer died while appending it, before it
    // wrote over anything the entry describes.
    if (pos + static_cast<std::int64_t>(len) > size) break;
    entry.resize(len);
    if (!IsamReadAt(*fb.DiaF, pos, entry.data(), len)) return false;
    const bool ok = type == IsamJournalInfoRec ? ApplyInfoRecEntry(fb, entry.data())
                                               : ApplyPageEntry(fb, entry.data(), type, ix_size);
    if (!ok) return false;
    pos += static_cast<std::int64_t>(len);
  }
  // What was put back is durable before the journal goes.
  if (!IsamCommit(*fb.DatF)) return false;
  if (fb.IxF && !IsamCommit(*fb.IxF)) return false;
  if (!IsamTruncateAt(*fb.DiaF, 1)) return false;
  return IsamCommit(*fb.DiaF);
}

}  // namespace qv::isamnet
