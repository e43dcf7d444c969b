#include "data/isam/isam_page_buffer.h"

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
  e.UpDated = false;
  e.SaveBuffered = false;
  e.LastUse = 0;
}

IsamRingBufferRec* LeastRecent() {
  IsamRingBufferRec* victim = nullptr;
  for (auto& e : Buffer().Ring) {
    if (!victim || e.LastUse < victim->LastUse) victim = &e;
  }
  return victim;
}

bool WriteBack(IsamRingBufferRec& e) {
  if (!e.UpDated || !e.IFBPtr) return true;
  IsamFileBlock& fb = *e.IFBPtr;
  if (fb.SaveFB && IsamEngine().NetHooks) {
    if (!IsamEngine().NetHooks->BeforePageWrite(fb, e.KeyNr, e.PageNo)) return false;
  }
  std::array<std::uint8_t, sizeof(IsamPage)> packed;
  const std::size_t n = IsamPackPage(e.Page, fb.Descr[e.KeyNr].KeyLen, packed);
  const bool ok = IsamWriteAt(*fb.IxF, fb.PageOffset(e.KeyNr, e.PageNo), packed.data(), n);
  IsamSlotWritten(fb, e.KeyNr, e.PageNo, 0, packed.data(), n, ok, true);
  if (!ok) return false;
  e.UpDated = false;
  return true;
}

// Frees the least recently used entry for a new page (written back first).
IsamRingBufferRec* TakeVictim() {
  IsamRingBufferRec* victim = LeastRecent();
  if (!WriteBack(*victim)) return nullptr;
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
  return e;
}

}  // namespace

bool IsamMaterializePage(IsamRingBufferRec& e) {
  if (!e.Packed) return true;
  const IsamDatIndDescr& d = e.IFBPtr->Descr[e.KeyNr];
  const std::uint8_t* bytes = e.Packed;
  e.Packed = nullptr;
  if (IsamUnpackPage(std::span(bytes, static_cast<std::size_t>(d.LenRec)), d.KeyLen, d.NumRec, e.Page) !=
      nullptr) {
    Detach(e);
    return IsamFail(kIsamInconsistent);
  }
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
  if (!IsamNewRec(fb, key, page)) return nullptr;
  e->Page.ItemsOnPage = 0;
  e->Page.BckwPageRef = 0;
  e->Packed = nullptr;
  e->IFBPtr = &fb;
  e->KeyNr = key;
  e->PageNo = page;
  e->UpDated = true;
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
    if (!WriteBack(e)) {
      ok = false;
      continue;
    }
    if (destructive) Detach(e);
  }
  return ok;
}

void IsamDropPages(IsamFileBlock& fb, int key) {
  for (auto& e : Buffer().Ring) {
    if (e.IFBPtr == &fb && (key < 0 || e.KeyNr == key)) Detach(e);
  }
}

void IsamDropPage(IsamFileBlock& fb, int key, std::int32_t page) {
  if (IsamRingBufferRec* e = Lookup(fb, key, page)) Detach(*e);
}

const IsamRingBufferRec* IsamPeekPage(const IsamFileBlock& fb, int key, std::int32_t page) {
  return Lookup(fb, key, page);
}

}  // namespace qv
