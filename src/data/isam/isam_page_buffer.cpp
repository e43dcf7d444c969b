#include "data/isam/isam_page_buffer.h"

#include <algorithm>
#include <array>

#include "data/isam/isam_alloc.h"
#include "data/isam/isam_engine.h"
#include "data/isam/isam_io.h"
#include "data/isam/isam_net_hooks.h"
#include "data/isam/isam_page_codec.h"
#include "data/isam/isam_slot_cache.h"

namespace qv {

namespace {

IsamPageBuffer& Buffer() { return IsamEngine().PageBuffer; }

void MakeMostRecent(IsamRingBufferRec& e) { e.LastUse = ++Buffer().UseCounter; }

void Detach(IsamRingBufferRec& e) {
  e.IFBPtr = nullptr;
  e.Packed = nullptr;
  e.Prefixes = nullptr;
  e.UpDated = false;
  e.SaveBuffered = false;
  e.NeverUsed = false;
  e.LastUse = 0;
}

IsamRingBufferRec* LeastRecent() {
  IsamRingBufferRec* victim = nullptr;
  for (auto& e : Buffer().Ring) {
    if (!victim || e.LastUse < victim->LastUse) victim = &e;
  }
  return victim;
}

// Entries of `fb` left packed over a copy unpack, so that its clean copies
// can go.
bool MaterializeViews(IsamFileBlock& fb) {
  for (auto& e : Buffer().Ring) {
    if (e.IFBPtr == &fb && e.Packed && !IsamMaterializePage(e)) return false;
  }
  return true;
}

constexpr std::size_t kMaxWriteBytes = std::size_t{1} << 20;  // one write holds at most this much
// Under a network every other workstation waits for the whole lock period;
// its unlock writes at most this many held pages of a block (more are
// written before, in file order, as a commit point writes them).
constexpr std::size_t kNetHeldPages = 32;

// Writes the block's held pages and grows the index file to what its pages
// need: in file order, runs of adjacent slots in one write each.
bool WriteHeldPages(IsamFileBlock& fb) {
  if (fb.DirtySlots.empty() && fb.IxGrowTo == 0) return true;
  // A copy written may go; no entry may still read from it.
  if (!MaterializeViews(fb)) return false;
  // In save mode nothing journaled is written over before the journal is
  // safe; one commit covers every page written here.
  if (fb.SaveFB && IsamEngine().NetHooks && !fb.DirtySlots.empty()) {
    const IsamDirtySlot& first = fb.DirtySlots.front();
    if (!IsamEngine().NetHooks->BeforePageWrite(fb, first.key, first.page)) return false;
  }
  if (fb.IxGrowTo > 0) {
    // The zero blocks of the pages allocated past the end.
    std::int64_t size = 0;
    if (!IsamFileSize(*fb.IxF, size)) return false;
    if (size < fb.IxGrowTo && !IsamTruncateAt(*fb.IxF, fb.IxGrowTo)) return false;
    fb.IxGrowTo = 0;
  }
  // A slot dropped and held again is listed twice.
  std::sort(fb.DirtySlots.begin(), fb.DirtySlots.end(),
            [](const IsamDirtySlot& a, const IsamDirtySlot& b) { return a.offset < b.offset; });
  fb.DirtySlots.erase(std::unique(fb.DirtySlots.begin(), fb.DirtySlots.end(),
                                  [](const IsamDirtySlot& a, const IsamDirtySlot& b) { return a.offset == b.offset; }),
                      fb.DirtySlots.end());
  const bool keep_clean = fb.UseSlotCopies && IsamEngine().SlotCache.Enabled;
  struct Part {
    IsamSlotCopy* copy;
    int key;
    std::int32_t page;
    std::size_t written;
  };
  std::vector<Part> parts;
  std::vector<std::uint8_t> run;
  std::int64_t run_at = 0;
  bool run_open = false;  // the last part of the run is a whole slot: the next adjacent one may follow
  std::size_t done = 0;   // DirtySlots written so far
  std::size_t next = 0;
  auto write_run = [&]() {
    if (parts.empty()) return true;
    const bool ok = IsamWriteAt(*fb.IxF, run_at, run.data(), run.size());
    if (!ok) return false;
    for (const Part& p : parts) {
      const std::size_t slot_len = static_cast<std::size_t>(fb.Descr[p.key].LenRec);
      IsamSlotCopy& c = *p.copy;
      c.dirty = false;
      // The bytes written are the file's now; a whole slot makes all of them.
      if (p.written == slot_len) c.file_from = 0;
      if (!keep_clean || c.file_from != 0) IsamDropSlot(fb, p.key, p.page);
    }
    parts.clear();
    run.clear();
    run_open = false;
    done = next;
    return true;
  };
  bool ok = true;
  for (; next < fb.DirtySlots.size(); ++next) {
    const IsamDirtySlot& ds = fb.DirtySlots[next];
    IsamSlotCopy* copy = IsamCachedSlot(fb, ds.key, ds.page);
    if (!copy || !copy->dirty) continue;  // dropped or written meanwhile
    const std::size_t slot_len = static_cast<std::size_t>(fb.Descr[ds.key].LenRec);
    const std::size_t n = copy->file_from <= copy->len ? slot_len : copy->len;
    const bool adjacent = run_open && run_at + static_cast<std::int64_t>(run.size()) == ds.offset &&
                          run.size() + n <= kMaxWriteBytes;
    if (!adjacent) {
      ok = write_run();
      if (!ok) break;
      run_at = ds.offset;
    }
    run.insert(run.end(), copy->bytes.get(), copy->bytes.get() + n);
    parts.push_back(Part{copy, ds.key, ds.page, n});
    run_open = n == slot_len;
  }
  if (ok) ok = write_run();
  // What was not written stays held.
  fb.DirtySlots.erase(fb.DirtySlots.begin(), fb.DirtySlots.begin() + static_cast<std::ptrdiff_t>(done));
  return ok;
}

// Holds an updated page that leaves the ring (or is flushed): packed into a
// dirty copy of its slot, which the next commit point writes.
bool Hold(IsamRingBufferRec& e) {
  if (!e.UpDated || !e.IFBPtr) return true;
  IsamFileBlock& fb = *e.IFBPtr;
  const IsamDatIndDescr& d = fb.Descr[e.KeyNr];
  IsamSlotCopy* copy = IsamCachedSlot(fb, e.KeyNr, e.PageNo);
  if (fb.NetRecord && IsamEngine().Net != NoNet && !(copy && copy->dirty) &&
      fb.DirtySlots.size() >= kNetHeldPages) {
    if (!WriteHeldPages(fb)) return false;
    copy = IsamCachedSlot(fb, e.KeyNr, e.PageNo);
  }
  if (!copy) {
    auto& cache = IsamEngine().SlotCache;
    if (cache.UsedBytes + static_cast<std::size_t>(d.LenRec) > cache.BudgetBytes) {
      // The copies would outgrow their budget: what is held is written now,
      // and the clean copies of the block make room.
      if (!WriteHeldPages(fb) || !MaterializeViews(fb)) return false;
      IsamDropCleanSlots(fb);
    }
    copy = IsamSlotForChange(fb, e.KeyNr, e.PageNo, e.NeverUsed);
  }
  IsamSlotBytesChanged(*copy);
  const std::size_t n =
      IsamPackPage(e.Page, d.KeyLen, std::span(copy->bytes.get(), static_cast<std::size_t>(d.LenRec)));
  copy->checked = true;
  copy->len = static_cast<std::uint32_t>(n);
  copy->file_from = std::max(copy->file_from, copy->len);
  if (!copy->dirty) {
    copy->dirty = true;
    fb.DirtySlots.push_back(IsamDirtySlot{fb.PageOffset(e.KeyNr, e.PageNo), e.KeyNr, e.PageNo});
  }
  e.UpDated = false;
  e.NeverUsed = false;
  return true;
}

// Frees the least recently used entry for a new page (held first).
IsamRingBufferRec* TakeVictim() {
  IsamRingBufferRec* victim = LeastRecent();
  if (!Hold(*victim)) return nullptr;
  Detach(*victim);
  return victim;
}

bool Holds(const IsamRingBufferRec& e, const IsamFileBlock& fb, int key, std::int32_t page) {
  return e.IFBPtr == &fb && e.PageNo == page && e.KeyNr == key;
}

IsamRingBufferRec* Lookup(const IsamFileBlock& fb, int key, std::int32_t page) {
  IsamPageBuffer& b = Buffer();
  if (b.LastHit && Holds(*b.LastHit, fb, key, page)) return b.LastHit;
  for (auto& e : b.Ring) {
    if (Holds(e, fb, key, page)) return b.LastHit = &e;
  }
  return nullptr;
}

}  // namespace

bool IsamAllocPageBuffer(IsamPageBuffer& buffer, int entries) {
  if (entries < MaxHeight) return IsamFail(kIsamPageBufferTooSmall);
  buffer.Ring.assign(static_cast<std::size_t>(entries), IsamRingBufferRec{});
  buffer.UseCounter = 0;
  buffer.LastHit = nullptr;
  return true;
}

namespace {

// Loads page `page` into the buffer. With `view_only` the entry may be left
// packed over a checked slot copy.
IsamRingBufferRec* Load(IsamFileBlock& fb, int key, std::int32_t page, bool view_only) {
  const IsamDatIndDescr& d = fb.Descr[key];
  if (page < 1 || page > d.NumRec) {
    IsamFail(kIsamInconsistent);
    return nullptr;
  }
  if (IsamRingBufferRec* hit = Lookup(fb, key, page)) {
    MakeMostRecent(*hit);
    if (!view_only && !IsamMaterializePage(*hit)) return nullptr;
    return hit;
  }
  IsamRingBufferRec* e = TakeVictim();
  if (!e) return nullptr;
  const std::size_t len = static_cast<std::size_t>(d.LenRec);
  std::array<std::uint8_t, sizeof(IsamPage)> slot;
  IsamSlotCopy* copy = IsamCachedSlot(fb, key, page);
  if (!copy) {
    if (!IsamReadAt(*fb.IxF, fb.PageOffset(key, page), slot.data(), len)) return nullptr;
    copy = IsamRememberSlot(fb, key, page, slot.data());
  }
  const std::uint8_t* bytes = copy ? copy->bytes.get() : slot.data();
  if (view_only && copy && copy->checked) {
    std::memcpy(&e->Page.ItemsOnPage, bytes, 2);
    std::memcpy(&e->Page.BckwPageRef, bytes + 2, 4);
    e->Packed = bytes;
    e->Prefixes = IsamSlotPrefixes(fb, key, *copy);
  } else if (copy && copy->checked) {
    IsamUnpackCheckedPage(bytes, d.KeyLen, e->Page);
  } else {
    if (IsamUnpackPage(std::span(bytes, len), d.KeyLen, d.NumRec, e->Page) != nullptr) {
      IsamFail(kIsamInconsistent);
      return nullptr;
    }
    if (copy) copy->checked = true;
  }
  e->IFBPtr = &fb;
  e->KeyNr = key;
  e->PageNo = page;
  MakeMostRecent(*e);
  Buffer().LastHit = e;  // a page just read is the one asked for next, mostly
  return e;
}

}  // namespace

bool IsamInsertPacked(IsamFileBlock& fb, IsamRingBufferRec& e, int R, const IsamItem& item) {
  if (!e.Packed || fb.SaveFB || e.IFBPtr != &fb) return false;
  IsamSlotCopy* copy = IsamCachedSlot(fb, e.KeyNr, e.PageNo);
  if (!copy || copy->bytes.get() != e.Packed) return false;
  const IsamDatIndDescr& d = fb.Descr[e.KeyNr];
  const int n = e.Page.ItemsOnPage;
  const std::size_t item_len = static_cast<std::size_t>(IsamPackedItemLen(d.KeyLen));
  std::uint8_t* bytes = copy->bytes.get();
  std::uint8_t* at = bytes + IsamPageHeaderLen + static_cast<std::size_t>(R) * item_len;
  IsamSlotBytesChanged(*copy);
  std::memmove(at + item_len, at, static_cast<std::size_t>(n - R) * item_len);
  std::memcpy(at, &item, item_len);
  const auto count = static_cast<std::uint16_t>(n + 1);
  std::memcpy(bytes, &count, 2);
  e.Page.ItemsOnPage = count;
  const std::size_t len = IsamPageHeaderLen + static_cast<std::size_t>(count) * item_len;
  copy->len = static_cast<std::uint32_t>(len);
  copy->file_from = std::max(copy->file_from, copy->len);
  if (!copy->dirty) {
    copy->dirty = true;
    fb.DirtySlots.push_back(IsamDirtySlot{fb.PageOffset(e.KeyNr, e.PageNo), e.KeyNr, e.PageNo});
  }
  e.Prefixes = nullptr;
  return true;
}

bool IsamMaterializePage(IsamRingBufferRec& e) {
  if (!e.Packed) return true;
  const IsamDatIndDescr& d = e.IFBPtr->Descr[e.KeyNr];
  const std::uint8_t* bytes = e.Packed;
  e.Packed = nullptr;
  e.Prefixes = nullptr;
  // Left packed only over a checked copy.
  IsamUnpackCheckedPage(bytes, d.KeyLen, e.Page);
  return true;
}

IsamRingBufferRec* IsamGetPage(IsamFileBlock& fb, int key, std::int32_t page) {
  return Load(fb, key, page, false);
}

IsamRingBufferRec* IsamGetPageView(IsamFileBlock& fb, int key, std::int32_t page) {
  return Load(fb, key, page, true);
}

IsamRingBufferRec* IsamNewPage(IsamFileBlock& fb, int key) {
  IsamRingBufferRec* e = TakeVictim();
  if (!e) return nullptr;
  std::int32_t page = 0;
  bool grew = false;
  if (!IsamNewRec(fb, key, page, &grew)) return nullptr;
  e->Page.ItemsOnPage = 0;
  e->Page.BckwPageRef = 0;
  e->Packed = nullptr;
  e->IFBPtr = &fb;
  e->KeyNr = key;
  e->PageNo = page;
  e->UpDated = true;
  e->NeverUsed = grew;
  MakeMostRecent(*e);
  return e;
}

bool IsamTouchPage(IsamFileBlock& fb, IsamRingBufferRec& entry) {
  if (!IsamMaterializePage(entry)) return false;
  if (fb.SaveFB && IsamEngine().NetHooks && !entry.SaveBuffered) {
    if (!IsamEngine().NetHooks->BeforePageChange(fb, entry.KeyNr, entry.PageNo, &entry.Page)) return false;
  }
  entry.UpDated = true;
  return true;
}

bool IsamFlushPages(IsamFileBlock& fb, bool destructive) {
  bool ok = true;
  for (auto& e : Buffer().Ring) {
    if (e.IFBPtr != &fb) continue;
    if (!Hold(e)) {
      ok = false;
      continue;
    }
    if (destructive) Detach(e);
  }
  return WriteHeldPages(fb) && ok;
}

void IsamDropPages(IsamFileBlock& fb, int key) {
  for (auto& e : Buffer().Ring) {
    if (e.IFBPtr == &fb && (key < 0 || e.KeyNr == key)) Detach(e);
  }
  // The copies of those pages go too, and with all of them what waited for
  // the commit point.
  if (key < 0) {
    IsamForgetSlots(fb);
  } else {
    IsamDropSlots(fb, key);
  }
}

void IsamDropPage(IsamFileBlock& fb, int key, std::int32_t page) {
  if (IsamRingBufferRec* e = Lookup(fb, key, page)) Detach(*e);
}

const IsamRingBufferRec* IsamPeekPage(const IsamFileBlock& fb, int key, std::int32_t page) {
  return Lookup(fb, key, page);
}

}  // namespace qv
