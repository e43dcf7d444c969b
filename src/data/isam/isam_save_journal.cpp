// The save-mode journal of the transaction in progress: before-images of
// index pages, information records and data slots appended to the dialog
// file, commits in the order that makes them usable after a crash, and the
// commit or undo at the end (isam_net.h, invariants 5 and 6).
//
// A transaction is a lock period (BTLockFileBlock to BTUnLockFileBlock; the
// unit a crash undoes) or, outside one, a single modifying operation. Its
// journal starts at offset 1 and is cut back to one byte when it ends. Each
// page, information record and data slot goes into it once, as it was when
// the transaction began; so the entries restore that state whatever order
// they are applied in, and several operations never mix their states.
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
void PutU32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void PutS32(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }

void EncodeInfoRec(std::uint8_t* e, int ind, const SavedInfoRec& bir, std::int32_t sff) {
  PutU16(e, IsamJournalInfoRec);
  PutU16(e + 2, static_cast<std::uint16_t>(ind));
  std::memcpy(e + 4, bir.data(), bir.size());
  PutS32(e + kInfoRecEntrySffAt, sff);
}

std::uint64_t SlotId(int ind, std::int32_t slot) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(ind)) << 32 | static_cast<std::uint32_t>(slot);
}

}  // namespace

SaveJournal::Transaction* SaveJournal::Find(const IsamFileBlock& fb) {
  for (Transaction& t : txs_) {
    if (t.fb == &fb) return &t;
  }
  return nullptr;
}

void SaveJournal::Forget(const IsamFileBlock& fb) {
  std::erase_if(txs_, [&](const Transaction& t) { return t.fb == &fb; });
}

void SaveJournal::BeginLockPeriod(IsamFileBlock& fb) {
  if (const Transaction* t = Find(fb)) {
    if (t->lock_period) return;
    Forget(fb);  // an operation always ends before it returns; nothing is left of one
  }
  Transaction& t = txs_.emplace_back();
  t.fb = &fb;
  t.lock_period = true;
}

// The transaction of `fb`, started at its first journal entry. nullptr when
// it cannot be journaled; the transaction is then remembered as failed, so
// that its end undoes whatever it changed.
SaveJournal::Transaction* SaveJournal::Begin(IsamFileBlock& fb) {
  Transaction* t = Find(fb);
  if (t && t->started) {
    if (!t->failed) return t;
    if (IsamOK) IsamFail(kIsamRepairFailed);
    return nullptr;
  }
  if (!t) {
    t = &txs_.emplace_back();
    t->fb = &fb;
  }
  t->started = true;
  t->failed = true;
  if (!fb.DiaF) {
    IsamFail(kIsamRepairFailed);
    return nullptr;
  }
  std::int64_t size = 0;
  if (!IsamFileSize(*fb.DiaF, size)) return nullptr;
  if (size != 1) {
    // A journal nobody could apply yet comes first: this transaction is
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
  t->failed = false;
  t->end = 1;
  t->mark = Mark{};
  return t;
}

bool SaveJournal::Append(IsamFileBlock& fb, Transaction& t, const std::uint8_t* bytes, std::size_t n) {
  if (!IsamWriteAt(*fb.DiaF, t.end, bytes, n)) {
    t.failed = true;
    return false;
  }
  t.end += static_cast<std::int64_t>(n);
  t.dirty = true;
  return true;
}

bool SaveJournal::AppendInfoRec(IsamFileBlock& fb, Transaction& t, int ind, const SavedInfoRec& bir,
                                std::int32_t sff) {
  std::array<std::uint8_t, kInfoRecEntryLen> e{};
  EncodeInfoRec(e.data(), ind, bir, sff);
  return Append(fb, t, e.data(), e.size());
}

bool SaveJournal::CommitJournal(IsamFileBlock& fb, Transaction& t) {
  if (!t.dirty) return true;
  if (!IsamCommit(*fb.DiaF)) {
    t.failed = true;
    return false;
  }
  t.dirty = false;
  return true;
}

bool SaveJournal::Covered(const Transaction& t, int ind, std::int32_t slot) const {
  return t.covered.contains(SlotId(ind, slot));
}

void SaveJournal::Cover(Transaction& t, int ind, std::int32_t slot) {
  if (t.covered.insert(SlotId(ind, slot)).second) t.covered_order.push_back(SlotId(ind, slot));
}

const SaveJournal::InfoRecEntry* SaveJournal::InfoRec(const Transaction& t, int ind) const {
  for (const InfoRecEntry& e : t.info_recs) {
    if (e.ind == ind) return &e;
  }
  return nullptr;
}

bool SaveJournal::BeforeInfoRecChange(IsamFileBlock& fb, int ind) {
  Transaction* t = Begin(fb);
  if (!t) return false;
  if (InfoRec(*t, ind)) return true;
  InfoRecEntry e;
  e.ind = ind;
  e.bir = CurrentInfoRec(fb, ind);
  // SFF is taken from the head of the free chain now, before the
  // transaction can take it: once the engine has taken a slot it writes over
  // it. Re-linking a head that stayed free writes the link it holds, so an
  // SFF for a slot not taken changes nothing.
  const IsamDatIndDescr& d = fb.Descr[static_cast<std::size_t>(ind)];
  if (d.FirstFree >= 1 && d.FirstFree <= d.NumRec) {
    std::int32_t link = 0;
    const bool read = ind == 0 ? IsamReadDataSlot(fb, d.FirstFree, 0, &link, sizeof link)
                               : IsamReadAt(*fb.IxF, fb.PageOffset(ind, d.FirstFree), &link, sizeof link);
    if (!read) {
      t->failed = true;
      return false;
    }
    if (link == IsamNoLink || (link >= 1 && link <= d.NumRec && link != d.FirstFree)) e.sff = link;
  }
  if (!AppendInfoRec(fb, *t, ind, e.bir, e.sff)) return false;
  t->info_recs.push_back(e);
  return true;
}

bool SaveJournal::BeforePageChange(IsamFileBlock& fb, int key, std::int32_t page_nr, const IsamPage* page) {
  Transaction* t = Begin(fb);
  if (!t) return false;
  if (Covered(*t, key, page_nr)) return true;
  // A page past the end at the start has no before-image to keep: it lies
  // outside the restored NumRec. (One taken from the free chain is covered
  // already: its link comes back through the information record.)
  if (const InfoRecEntry* e = InfoRec(*t, key); e && page_nr > S32At(e->bir.data() + 8)) {
    Cover(*t, key, page_nr);
    return true;
  }

  const IsamDatIndDescr& d = fb.Descr[static_cast<std::size_t>(key)];
  std::array<std::uint8_t, sizeof(IsamPage)> packed{};
  if (page) {
    IsamPackPage(*page, d.KeyLen, packed);
  } else if (!IsamReadAt(*fb.IxF, fb.PageOffset(key, page_nr), packed.data(),
                         static_cast<std::size_t>(d.LenRec))) {
    t->failed = true;
    return false;
  }
  std::uint16_t n = 0;
  std::memcpy(&n, packed.data(), 2);
  const std::int32_t bckw = S32At(packed.data() + 2);
  if (n < 1 || n > PageSize) {
    t->failed = true;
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
  if (!Append(fb, *t, e.data(), e.size())) return false;
  Cover(*t, key, page_nr);
  // A page that is not buffered is written over right after this call
  // (released to the free chain), without passing BeforePageWrite.
  return page || CommitJournal(fb, *t);
}

// One entry re-links `slot`, marked so that this engine's repair takes only
// the link from it; a copy of the descriptor's first entry right after it
// puts the record back for any reader that ignores the mark and applies the
// entries in file order. Both go in one write.
bool SaveJournal::AppendRelink(IsamFileBlock& fb, Transaction& t, const InfoRecEntry& e, std::int32_t slot,
                               std::int32_t link) {
  SavedInfoRec relink = e.bir;
  PutS32(relink.data(), slot);
  relink[kRelinkOnlyAt] = kRelinkOnlyMark;
  std::array<std::uint8_t, 2 * kInfoRecEntryLen> pair{};
  EncodeInfoRec(pair.data(), e.ind, relink, link);
  EncodeInfoRec(pair.data() + kInfoRecEntryLen, e.ind, e.bir, e.sff);
  return Append(fb, t, pair.data(), pair.size());
}

void SaveJournal::FreeSlotTaken(IsamFileBlock& fb, int ind, std::int32_t slot, std::int32_t link) {
  Transaction* t = Begin(fb);
  if (!t) return;
  // Released in this transaction, or taken before: what it held at the
  // start comes back already.
  if (Covered(*t, ind, slot)) return;
  Cover(*t, ind, slot);
  auto e = std::find_if(t->info_recs.begin(), t->info_recs.end(),
                        [&](const InfoRecEntry& r) { return r.ind == ind; });
  if (e == t->info_recs.end()) {
    t->failed = true;
    IsamFail(kIsamInconsistent);
    return;
  }
  // The head of the chain at the start: its SFF is in the journal already.
  if (!e->head_taken && slot == S32At(e->bir.data()) && link == e->sff) {
    e->head_taken = true;
    return;
  }
  // A further slot of the chain as it was at the start. It is written over
  // only after the journal's next commit (BeforePageWrite, BeforeDataWrite).
  AppendRelink(fb, *t, *e, slot, link);
}

bool SaveJournal::BeforePageWrite(IsamFileBlock& fb) {
  Transaction* t = Find(fb);
  if (!t || !t->started) return true;
  // A journal that missed an entry cannot undo this write.
  if (t->failed) return IsamOK ? IsamFail(kIsamRepairFailed) : false;
  return CommitJournal(fb, *t);
}

bool SaveJournal::BeforeDataWrite(IsamFileBlock& fb, std::int32_t ref, bool releasing, bool& defer) {
  defer = false;
  // Outside a transaction a record is rewritten in one write: nothing to undo.
  if (!Find(fb)) return true;
  // The data file's header comes first: it bounds the slots the transaction
  // allocated, and a journal with data slots always starts with an entry.
  if (!BeforeInfoRecChange(fb, 0)) return false;
  Transaction* t = Find(fb);
  t->data_written = true;
  if (fb.PendingData.contains(ref)) {
    defer = true;  // kept already
    return true;
  }
  const InfoRecEntry* e0 = InfoRec(*t, 0);
  if (ref > S32At(e0->bir.data() + 8)) return true;  // past the end at the start
  // Taken from the free chain: its link is journaled, and safe before the
  // slot is written over.
  if (Covered(*t, 0, ref)) return CommitJournal(fb, *t);
  // Live at the start: its bytes are kept, the write waits for the commit.
  std::vector<std::uint8_t> image(static_cast<std::size_t>(fb.Descr[0].LenRec));
  if (!IsamReadAt(*fb.DatF, fb.RecOffset(ref), image.data(), image.size())) {
    t->failed = true;
    return false;
  }
  // A released record gets its first four bytes back for every reader of
  // the format too (the slot is re-linked with them, then the header is put
  // back). -2 cannot be said that way; the kept bytes still hold it.
  if (releasing) {
    const std::int32_t status = S32At(image.data());
    if (status != kNoFreeSlotTaken && !AppendRelink(fb, *t, *e0, ref, status)) return false;
  }
  t->images.emplace_back(ref, std::move(image));
  Cover(*t, 0, ref);
  defer = true;
  return true;
}

// Writes what the transaction changed, commits it and empties the journal.
bool SaveJournal::Finish(IsamFileBlock& fb, Transaction& t) {
  if (!t.images.empty()) {
    // The kept data slots go behind the end entry, then everything is
    // committed before the first of them is written over.
    const std::size_t len = static_cast<std::size_t>(fb.Descr[0].LenRec);
    std::vector<std::uint8_t> tail(2 + kDataImagesHeadLen + t.images.size() * (4 + len));
    PutU16(tail.data(), IsamDiaFlagSetMark);
    PutU32(tail.data() + 2, kDataImagesTag);
    PutU32(tail.data() + 6, static_cast<std::uint32_t>(t.images.size()));
    PutU32(tail.data() + 10, static_cast<std::uint32_t>(len));
    std::uint8_t* p = tail.data() + 2 + kDataImagesHeadLen;
    for (const auto& [ref, image] : t.images) {
      PutS32(p, ref);
      std::memcpy(p + 4, image.data(), len);
      p += 4 + len;
    }
    if (!Append(fb, t, tail.data(), tail.size())) return false;
  }
  if (!IsamFlushPages(fb, false)) return false;  // each write commits the journal first
  if (!CommitJournal(fb, t)) return false;
  for (int k = 1; k <= fb.NrOfKeys; ++k) {
    if (fb.Descr[static_cast<std::size_t>(k)].InfoRecChanged && !IsamWriteInfoRec(fb, k)) return false;
  }
  // In ascending order, each slot once.
  for (const auto& [ref, bytes] : fb.PendingData) {
    if (!IsamWriteAt(*fb.DatF, fb.RecOffset(ref), bytes.data(), bytes.size())) return false;
  }
  fb.PendingData.clear();
  const bool header = fb.Descr[0].InfoRecChanged;
  if (header && !IsamWriteDataHeader(fb, 0)) return false;
  if (fb.IxF && !IsamCommit(*fb.IxF)) return false;
  if ((header || t.data_written) && !IsamCommit(*fb.DatF)) return false;
  if (!IsamTruncateAt(*fb.DiaF, 1)) return false;
  return IsamCommit(*fb.DiaF);
}

// An operation that failed without changing anything (a request turned
// down, not found, duplicate): the entries it appended describe what is
// unchanged, and go again, so that the journal is as the operation found it.
// An operation that took a slot, kept a data slot or changed a page (Damaged)
// is undone instead.
bool SaveJournal::TakeBack(IsamFileBlock& fb, Transaction& t) {
  if (t.failed || fb.Damaged || t.covered_order.size() != t.mark.covered || t.images.size() != t.mark.images) {
    return false;
  }
  if (t.end != t.mark.end) {
    if (!IsamTruncateAt(*fb.DiaF, t.mark.end)) return false;
    t.end = t.mark.end;
  }
  t.info_recs.resize(t.mark.info_recs);
  return true;
}

void SaveJournal::Undo(IsamFileBlock& fb, std::uint16_t op_error, std::uint16_t repaired_code,
                       bool keep_not_found) {
  const std::uint16_t cause = IsamError != 0 ? IsamError : op_error;
  // "Not found" and "duplicate" stop the B-tree before it changes a page;
  // the caller relies on those codes, so they survive the (empty) undo.
  const bool nothing_found = keep_not_found && IsamErrorClassOf(op_error) == 1;
  fb.PendingData.clear();
  const bool repaired = IsamRepairFileBlock(fb);
  if (Transaction* t = Find(fb)) {
    if (t->lock_period) {
      *t = Transaction{};
      t->fb = &fb;
      t->lock_period = true;
    } else {
      Forget(fb);
    }
  }
  if (repaired) {
    fb.Damaged = false;
    IsamFail(nothing_found ? op_error : repaired_code);
  } else {
    fb.Damaged = true;
    IsamFail(cause != 0 ? cause : static_cast<std::uint16_t>(kIsamRepairFailed));
  }
}

void SaveJournal::EndSaveOperation(IsamFileBlock& fb, bool ok, std::uint16_t repaired_code) {
  Transaction* t = Find(fb);
  // Nothing journaled: the operation changed nothing in the files.
  if (!t || !t->started) return;
  const std::uint16_t op_error = IsamError;
  if (ok && !t->failed) {
    if (t->lock_period) {
      // The lock period goes on; this operation is part of it from now on.
      t->mark = Mark{t->end, t->info_recs.size(), t->covered_order.size(), t->images.size()};
      return;
    }
    if (Finish(fb, *t)) {
      Forget(fb);
      return;
    }
  } else if (!ok && (IsamErrorClassOf(op_error) == 1 || t->end == t->mark.end) && TakeBack(fb, *t)) {
    // Refused before anything changed (a request turned down, nothing
    // found); the journal is as the operation found it.
    if (!t->lock_period) Forget(fb);
    IsamFail(op_error);
    return;
  }
  Undo(fb, op_error, repaired_code, true);
}

bool SaveJournal::EndLockPeriod(IsamFileBlock& fb) {
  Transaction* t = Find(fb);
  if (!t) return true;
  if (!t->started) {
    Forget(fb);
    return true;
  }
  if (!t->failed && Finish(fb, *t)) {
    Forget(fb);
    return true;
  }
  Undo(fb, IsamError, kIsamSaveModeCommitRepaired, false);
  Forget(fb);
  return false;
}

}  // namespace qv::isamnet
