// The save-mode journal of the operation in progress: before-images of index
// pages and information records appended to the dialog file, commits in the
// order that makes them usable after a crash, and the end of the operation
// (isam_net.h, invariants 5 and 6).
//
// Each operation stands alone: its journal starts at offset 1 and is cut back
// to one byte when the operation ends, with or without a network. A journal
// spanning several operations could not be applied in file order without
// mixing their states, and would undo operations already reported done.
#include <algorithm>
#include <array>
#include <cstring>

#include "data/isam/isam_alloc.h"
#include "data/isam/isam_io.h"
#include "data/isam/isam_net_internal.h"
#include "data/isam/isam_page_buffer.h"
#include "data/isam/isam_page_codec.h"

namespace qv::isamnet {

namespace {

void PutU16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
void PutS32(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }

void EncodeInfoRec(std::uint8_t* e, int ind, const SavedInfoRec& bir, std::int32_t sff) {
  PutU16(e, IsamJournalInfoRec);
  PutU16(e + 2, static_cast<std::uint16_t>(ind));
  std::memcpy(e + 4, bir.data(), bir.size());
  PutS32(e + kInfoRecEntrySffAt, sff);
}

}  // namespace

SaveJournal::Operation* SaveJournal::Find(const IsamFileBlock& fb) {
  for (Operation& op : ops_) {
    if (op.fb == &fb) return &op;
  }
  return nullptr;
}

void SaveJournal::Forget(const IsamFileBlock& fb) {
  std::erase_if(ops_, [&](const Operation& op) { return op.fb == &fb; });
}

// The operation of `fb`, started at its first journal entry. nullptr when
// it cannot be journaled; the operation is then remembered as failed, so
// that its end undoes whatever it changed.
SaveJournal::Operation* SaveJournal::Begin(IsamFileBlock& fb) {
  if (Operation* op = Find(fb)) {
    if (!op->failed) return op;
    if (IsamOK) IsamFail(kIsamRepairFailed);
    return nullptr;
  }
  Operation& op = ops_.emplace_back();
  op.fb = &fb;
  op.failed = true;
  if (!fb.DiaF) {
    IsamFail(kIsamRepairFailed);
    return nullptr;
  }
  std::int64_t size = 0;
  if (!IsamFileSize(*fb.DiaF, size)) return nullptr;
  if (size != 1) {
    // A journal nobody could apply yet comes first: this operation is
    // refused, and its end applies that journal.
    bool pending = false;
    if (!IsamJournalPending(fb, pending)) return nullptr;
    if (pending) {
      IsamFail(kIsamRepairFailed);
      return nullptr;
    }
    // Flag sets or an empty journal: entries must not land in front of
    // bytes a repair would read as more entries.
    if (!IsamTruncateAt(*fb.DiaF, 1) || !IsamCommit(*fb.DiaF)) return nullptr;
  }
  op.failed = false;
  return &op;
}

bool SaveJournal::Append(IsamFileBlock& fb, Operation& op, const std::uint8_t* bytes, std::size_t n) {
  if (!IsamWriteAt(*fb.DiaF, op.end, bytes, n)) {
    op.failed = true;
    return false;
  }
  op.end += static_cast<std::int64_t>(n);
  op.dirty = true;
  return true;
}

bool SaveJournal::AppendInfoRec(IsamFileBlock& fb, Operation& op, int ind, const SavedInfoRec& bir,
                                std::int32_t sff) {
  std::array<std::uint8_t, kInfoRecEntryLen> e{};
  EncodeInfoRec(e.data(), ind, bir, sff);
  return Append(fb, op, e.data(), e.size());
}

bool SaveJournal::BeforeInfoRecChange(IsamFileBlock& fb, int ind) {
  Operation* op = Begin(fb);
  if (!op) return false;
  for (const InfoRecEntry& e : op->info_recs) {
    if (e.ind == ind) return true;
  }
  InfoRecEntry e;
  e.ind = ind;
  e.bir = CurrentInfoRec(fb, ind);
  // SFF is taken from the head of the free chain now, before the operation
  // can take it: once the engine has taken a slot it writes over it without
  // asking. Re-linking a head that stayed free writes the link it holds, so
  // an SFF for a slot not taken changes nothing.
  const IsamDatIndDescr& d = fb.Descr[static_cast<std::size_t>(ind)];
  if (d.FirstFree >= 1 && d.FirstFree <= d.NumRec) {
    std::int32_t link = 0;
    const std::int64_t at = ind == 0 ? fb.RecOffset(d.FirstFree) : fb.PageOffset(ind, d.FirstFree);
    if (!IsamReadAt(ind == 0 ? *fb.DatF : *fb.IxF, at, &link, sizeof link)) {
      op->failed = true;
      return false;
    }
    if (link == IsamNoLink || (link >= 1 && link <= d.NumRec && link != d.FirstFree)) e.sff = link;
  }
  if (!AppendInfoRec(fb, *op, ind, e.bir, e.sff)) return false;
  op->info_recs.push_back(e);
  // A data slot taken from the chain is written directly, with no hook in
  // between: the link must be safe first.
  if (ind == 0 && e.sff != kNoFreeSlotTaken) {
    if (!IsamCommit(*fb.DiaF)) {
      op->failed = true;
      return false;
    }
    op->dirty = false;
  }
  return true;
}

bool SaveJournal::BeforePageChange(IsamFileBlock& fb, int key, std::int32_t page_nr, const IsamPage* page) {
  Operation* op = Begin(fb);
  if (!op) return false;
  const std::pair<int, std::int32_t> id{key, page_nr};
  if (std::find(op->pages.begin(), op->pages.end(), id) != op->pages.end()) return true;
  // A page this operation allocated has no before-image to keep: a slot
  // from the free chain comes back through SFF, one past the old end is
  // outside the restored NumRec.
  const bool taken = std::find(op->taken.begin(), op->taken.end(), id) != op->taken.end();
  bool beyond_end = false;
  for (const InfoRecEntry& e : op->info_recs) {
    if (e.ind == key) beyond_end = page_nr > S32At(e.bir.data() + 8);
  }
  if (taken || beyond_end) {
    op->pages.push_back(id);
    return true;
  }

  const IsamDatIndDescr& d = fb.Descr[static_cast<std::size_t>(key)];
  std::array<std::uint8_t, sizeof(IsamPage)> packed{};
  if (page) {
    IsamPackPage(*page, d.KeyLen, packed);
  } else if (!IsamReadAt(*fb.IxF, fb.PageOffset(key, page_nr), packed.data(),
                         static_cast<std::size_t>(d.LenRec))) {
    op->failed = true;
    return false;
  }
  std::uint16_t n = 0;
  std::memcpy(&n, packed.data(), 2);
  const std::int32_t bckw = S32At(packed.data() + 2);
  if (n < 1 || n > PageSize) {
    op->failed = true;
    return IsamFail(kIsamInconsistent);
  }
  const std::size_t items_len =
      static_cast<std::size_t>(n) * static_cast<std::size_t>(IsamPackedItemLen(d.KeyLen));
  std::vector<std::uint8_t> e(PageEntryLen(n, d.KeyLen), 0);
  PutU16(e.data(), n);
  PutU16(e.data() + 2, static_cast<std::uint16_t>(key));
  std::memcpy(e.data() + kPageEntryHeadLen, packed.data() + IsamPageHeaderLen, items_len);
  PutS32(e.data() + kPageEntryHeadLen + items_len, page_nr);
  PutS32(e.data() + kPageEntryHeadLen + items_len + 4, bckw);
  if (!Append(fb, *op, e.data(), e.size())) return false;
  op->pages.push_back(id);
  // A page that is not buffered is written over right after this call
  // (released to the free chain), without passing BeforePageWrite.
  if (!page) {
    if (!IsamCommit(*fb.DiaF)) {
      op->failed = true;
      return false;
    }
    op->dirty = false;
  }
  return true;
}

void SaveJournal::FreeSlotTaken(IsamFileBlock& fb, int ind, std::int32_t slot, std::int32_t link) {
  Operation* op = Begin(fb);
  if (!op) return;
  if (ind > 0) op->taken.emplace_back(ind, slot);
  auto e = std::find_if(op->info_recs.begin(), op->info_recs.end(),
                        [&](const InfoRecEntry& r) { return r.ind == ind; });
  if (e == op->info_recs.end()) {
    op->failed = true;
    IsamFail(kIsamInconsistent);
    return;
  }
  // The head of the chain at the start of the operation: its SFF is in the
  // journal already.
  if (!e->head_taken && slot == S32At(e->bir.data()) && link == e->sff) {
    e->head_taken = true;
    return;
  }
  // A further slot. One entry re-links it, marked so that this engine's
  // repair takes only the link from it; a copy of the first entry right
  // after it puts the record back for any reader that ignores the mark.
  // Both go in one write. The slot is a page, written over only after the
  // journal's next commit (BeforePageWrite), and never once this failed.
  SavedInfoRec relink = e->bir;
  PutS32(relink.data(), slot);
  relink[kRelinkOnlyAt] = kRelinkOnlyMark;
  std::array<std::uint8_t, 2 * kInfoRecEntryLen> pair{};
  EncodeInfoRec(pair.data(), ind, relink, link);
  EncodeInfoRec(pair.data() + kInfoRecEntryLen, ind, e->bir, e->sff);
  if (!Append(fb, *op, pair.data(), pair.size())) return;
  if (ind == 0) {
    if (!IsamCommit(*fb.DiaF)) {
      op->failed = true;
      return;
    }
    op->dirty = false;
  }
}

bool SaveJournal::BeforePageWrite(IsamFileBlock& fb) {
  Operation* op = Find(fb);
  if (!op) return true;
  // A journal that missed an entry cannot undo this write.
  if (op->failed) return IsamOK ? IsamFail(kIsamRepairFailed) : false;
  if (!op->dirty) return true;
  if (!IsamCommit(*fb.DiaF)) {
    op->failed = true;
    return false;
  }
  op->dirty = false;
  return true;
}

// Writes what the operation changed, commits it and empties the journal.
bool SaveJournal::Finish(IsamFileBlock& fb, Operation& op) {
  if (!IsamFlushPages(fb, false)) return false;  // each write commits the journal first
  if (op.dirty) {
    if (!IsamCommit(*fb.DiaF)) return false;
    op.dirty = false;
  }
  for (int k = 1; k <= fb.NrOfKeys; ++k) {
    if (fb.Descr[static_cast<std::size_t>(k)].InfoRecChanged && !IsamWriteInfoRec(fb, k)) return false;
  }
  const bool header = fb.Descr[0].InfoRecChanged;
  if (header && !IsamWriteDataHeader(fb, 0)) return false;
  if (fb.IxF && !IsamCommit(*fb.IxF)) return false;
  if (header && !IsamCommit(*fb.DatF)) return false;
  if (!IsamTruncateAt(*fb.DiaF, 1)) return false;
  return IsamCommit(*fb.DiaF);
}

void SaveJournal::EndSaveOperation(IsamFileBlock& fb, bool ok, std::uint16_t repaired_code) {
  Operation* op = Find(fb);
  // Nothing journaled: the operation changed nothing in the files.
  if (!op) return;
  const std::uint16_t op_error = IsamError;
  if (ok && !op->failed) {
    if (Finish(fb, *op)) {
      Forget(fb);
      return;
    }
  }
  const std::uint16_t cause = IsamError != 0 ? IsamError : op_error;
  // "Not found" and "duplicate" stop the B-tree before it changes a page;
  // the caller relies on those codes, so they survive the (empty) undo.
  const bool nothing_found = !ok && IsamErrorClassOf(op_error) == 1;
  const bool repaired = IsamRepairFileBlock(fb);
  Forget(fb);
  if (repaired) {
    fb.Damaged = false;
    IsamFail(nothing_found ? op_error : repaired_code);
  } else {
    fb.Damaged = true;
    IsamFail(cause != 0 ? cause : static_cast<std::uint16_t>(kIsamRepairFailed));
  }
}

}  // namespace qv::isamnet
