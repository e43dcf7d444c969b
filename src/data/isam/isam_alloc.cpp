/*
 * Hands out and takes back numbered slots, both data records (ind 0) and index pages (ind above
 * 0), and writes the headers that describe them. Freed slots form a last-in, first-out chain
 * headed by FirstFree; IsamNewRec takes from it before extending NumRec. In save mode the network
 * hooks are called before a change and can refuse it or have a data write held in PendingData, so
 * data slots must be read and written through the functions here. Failures return false, with the
 * error recorded by IsamFail or the failing call.
 */
#include "data/isam/isam_alloc.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/isam/isam_engine.h"
#include "data/isam/isam_io.h"
#include "data/isam/isam_net_hooks.h"
#include "data/isam/isam_slot_cache.h"

namespace qv {

namespace {

bool ValidLink(const IsamDatIndDescr& d, std::int32_t link) {
  return link == IsamNoLink || (link >= 1 && link <= d.NumRec);
}

// A data slot's link may still be waiting in PendingData, so it is read through IsamReadDataSlot;
// a page's link is read straight from the index file.
bool ReadLink(IsamFileBlock& fb, int ind, std::int32_t slot, std::int32_t& link) {
  if (ind == 0) return IsamReadDataSlot(fb, slot, 0, &link, sizeof link);
  return IsamReadAt(*fb.IxF, IsamSlotOffset(fb, ind, slot), &link, sizeof link);
}

}  // namespace

bool IsamReadDataSlot(IsamFileBlock& fb, std::int32_t ref, std::size_t offset, void* buf, std::size_t n) {
  // A held slot is newer than the file, so it is looked up first.
  if (!fb.PendingData.empty()) {
    const auto it = fb.PendingData.find(ref);
    if (it != fb.PendingData.end()) {
      if (offset + n > it->second.size()) return IsamFail(kIsamReadError);
      std::memcpy(buf, it->second.data() + offset, n);
      return true;
    }
  }
  return IsamReadAt(*fb.DatF, fb.RecOffset(ref) + static_cast<std::int64_t>(offset), buf, n);
}

// Writes part of a slot, directly or into its held image. The hook runs first and sets defer;
// without save mode or hooks, the write goes straight to the file.
bool IsamWriteDataSlot(IsamFileBlock& fb, std::int32_t ref, std::size_t offset, const void* buf, std::size_t n,
                       bool releasing) {
  const auto len = static_cast<std::size_t>(fb.Descr[0].LenRec);
  if (offset + n > len) return IsamFail(kIsamWriteError);
  bool defer = false;
  if (fb.SaveFB && IsamEngine().NetHooks && !IsamEngine().NetHooks->BeforeDataWrite(fb, ref, releasing, defer)) {
    return false;
  }
  if (!defer) return IsamWriteAt(*fb.DatF, fb.RecOffset(ref) + static_cast<std::int64_t>(offset), buf, n);
  auto [it, fresh] = fb.PendingData.try_emplace(ref);
  std::vector<std::uint8_t>& slot = it->second;
  // A new image starts as the full slot from the file, so a partial write, such as a four-byte
  // link, keeps the remaining bytes. If that read fails the entry is erased, or later reads would
  // get zeros as if they were the record.
  if (fresh) {
    slot.resize(len);
    if (!IsamReadAt(*fb.DatF, fb.RecOffset(ref), slot.data(), len)) {
      fb.PendingData.erase(it);
      return false;
    }
  }
  std::memcpy(slot.data() + offset, buf, n);
  return true;
}

std::int64_t IsamSlotOffset(const IsamFileBlock& fb, int ind, std::int32_t number) {
  return ind == 0 ? fb.RecOffset(number) : fb.PageOffset(ind, number);
}

// Call it before touching the descriptor, while the hook can still see the old values; false means
// the change must not go ahead.
bool IsamBeforeInfoRecChange(IsamFileBlock& fb, int ind) {
  if (fb.SaveFB && IsamEngine().NetHooks) return IsamEngine().NetHooks->BeforeInfoRecChange(fb, ind);
  return true;
}

bool IsamNewRec(IsamFileBlock& fb, int ind, std::int32_t& number, bool* grew) {
  IsamDatIndDescr& d = fb.Descr[ind];
  if (grew) *grew = false;
  if (d.FirstFree == IsamNoLink) {
    // NumRec + 1 would overflow here, so a full number range is reported as an error.
    if (d.NumRec == std::numeric_limits<std::int32_t>::max()) return IsamFail(kIsamInconsistent);
    if (!IsamBeforeInfoRecChange(fb, ind)) return false;
    const std::int32_t next = d.NumRec + 1;
    if (ind > 0 && next > fb.MaxPages) {
      // The index file grows by one zero block, written with the pages at
      // the next commit point: until then the page lives in memory.
      fb.MaxPages += 1;
      // One block is added for slot 0: when MaxPages goes from 4 to 5, the file must reach 6 *
      // BlockLen.
      fb.IxGrowTo = std::max(fb.IxGrowTo, (static_cast<std::int64_t>(fb.MaxPages) + 1) * fb.BlockLen);
      if (grew) *grew = true;
    }
    d.NumRec = next;
    d.FirstFreeChanged = false;
    d.InfoRecChanged = true;
    number = next;
    return true;
  }
  // The head must be a real slot, its link valid and not the head itself,
  // and the chain as a whole sound (checked once).
  if (d.FirstFree < 1 || d.FirstFree > d.NumRec || d.NumberFree < 1) return IsamFail(kIsamInconsistent);
  if (!IsamValidateFreeChain(fb, ind)) return false;
  std::int32_t link = 0;
  if (!ReadLink(fb, ind, d.FirstFree, link)) return false;
  // A slot linked to itself would be handed out again and again.
  if (!ValidLink(d, link) || link == d.FirstFree) return IsamFail(kIsamInconsistent);
  if (!IsamBeforeInfoRecChange(fb, ind)) return false;
  number = d.FirstFree;
  if (fb.SaveFB && IsamEngine().NetHooks) IsamEngine().NetHooks->FreeSlotTaken(fb, ind, number, link);
  d.FirstFree = link;
  d.NumberFree -= 1;
  d.FirstFreeChanged = true;
  d.InfoRecChanged = true;
  return true;
}

// Walks the chain once per descriptor and remembers success. With NumberFree 2 and the chain 5, 3,
// -1, the walk ends at the second slot, where seen + 1 is 2. A cycle is caught when seen reaches
// NumberFree with a slot still to visit, so the loop always ends.
bool IsamValidateFreeChain(IsamFileBlock& fb, int ind) {
  IsamDatIndDescr& d = fb.Descr[ind];
  if (d.FreeChainChecked) return true;
  if (d.NumberFree < 0 || d.NumberFree > d.NumRec) return IsamFail(kIsamInconsistent);
  std::int32_t slot = d.FirstFree;
  for (std::int32_t seen = 0; slot != IsamNoLink; ++seen) {
    if (seen == d.NumberFree || slot < 1 || slot > d.NumRec) return IsamFail(kIsamInconsistent);
    // The slot number goes in by value and the next link comes back in the same variable.
    if (!ReadLink(fb, ind, slot, slot)) return false;
    if (!ValidLink(d, slot)) return IsamFail(kIsamInconsistent);
    if (slot == IsamNoLink && seen + 1 != d.NumberFree) return IsamFail(kIsamInconsistent);
  }
  if (d.FirstFree == IsamNoLink && d.NumberFree != 0) return IsamFail(kIsamInconsistent);
  d.FreeChainChecked = true;
  return true;
}

// Puts a slot at the head of the chain. With FirstFree 7, freeing 3 writes 7 into slot 3 and makes
// FirstFree 3, so the next IsamNewRec returns 3. The descriptor changes only after the link is
// written; a failed write leaves the old chain in force.
bool IsamDeleteRecOrPage(IsamFileBlock& fb, int ind, std::int32_t number) {
  IsamDatIndDescr& d = fb.Descr[ind];
  if (number < 1 || number > d.NumRec) return IsamFail(kIsamInconsistent);
  if (d.NumberFree == std::numeric_limits<std::int32_t>::max()) return IsamFail(kIsamInconsistent);
  if (ind > 0) {
    if (fb.SaveFB && IsamEngine().NetHooks) {
      if (!IsamEngine().NetHooks->BeforePageChange(fb, ind, number, nullptr)) return false;
    }
    IsamDropPage(fb, ind, number);
  }
  if (!IsamBeforeInfoRecChange(fb, ind)) return false;
  const std::int32_t link = d.FirstFree;
  const bool ok = ind == 0 ? IsamWriteDataSlot(fb, number, 0, &link, sizeof link, true)
                           : IsamWriteAt(*fb.IxF, IsamSlotOffset(fb, ind, number), &link, sizeof link);
  // The slot cache is told the outcome even when the write failed, so this comes before the
  // return.
  if (ind > 0) IsamSlotWritten(fb, ind, number, 0, &link, sizeof link, ok, false);
  if (!ok) return false;
  d.FirstFree = number;
  d.NumberFree += 1;
  d.InfoRecChanged = true;
  return true;
}

// Without save mode the mark goes to disk at once, and later calls cost nothing while DataBuffered
// is set. A failed write leaves the flag clear, so the next call tries again.
bool IsamMarkDataBuffered(IsamFileBlock& fb) {
  if (fb.DataBuffered) return true;
  if (!fb.SaveFB) {
    const std::uint8_t mark = 1;
    if (!IsamWriteAt(*fb.DatF, IsamMarkOffset, &mark, 1)) return false;
  }
  fb.DataBuffered = true;
  return true;
}

void IsamMarkDamaged(IsamFileBlock& fb) {
  fb.Damaged = true;
  if (fb.ReadOnlyFB || !fb.DatF) return;
  const IsamEngineState& e = IsamEngine();
  // The write below sets the engine's status, so all four values are saved and restored; the
  // caller then still reports the error that revealed the damage.
  const bool ok = e.IsamOK;
  const std::uint16_t error = e.IsamError;
  const int dos_error = e.IsamDOSError;
  const int dos_func = e.IsamDOSFunc;
  const std::uint8_t mark = 1;
  // Should the write fail, the mark still goes with this workstation's next
  // unlock of a change (Damaged); nothing more can be done here.
  IsamWriteAt(*fb.DatF, IsamMarkOffset, &mark, 1);
  IsamEngine().IsamOK = ok;
  IsamEngine().IsamError = error;
  IsamEngine().IsamDOSError = dos_error;
  IsamEngine().IsamDOSFunc = dos_func;
}

bool IsamReadMark(IsamFileBlock& fb, std::uint8_t& mark) {
  return IsamReadAt(*fb.DatF, IsamMarkOffset, &mark, 1);
}

IsamInfoRec IsamInfoRecOf(const IsamDatIndDescr& d) {
  IsamInfoRec r{};
  r.FirstFree = d.FirstFree;
  r.NumberFree = d.NumberFree;
  r.NumRec = d.NumRec;
  r.LenRec = d.LenRec;
  r.RootRef = d.RootRef;
  r.ADK = d.AllowDupKeys ? 1 : 0;
  r.DummyFill = 0;
  r.KeysUsed = d.NumKeys;
  return r;
}

bool IsamWriteInfoRec(IsamFileBlock& fb, int key) {
  const IsamInfoRec r = IsamInfoRecOf(fb.Descr[key]);
  if (!IsamWriteAt(*fb.IxF, fb.Descr[key].BlockOfs, &r, sizeof r)) return false;
  // Cleared after a successful write only, so a failed one leaves the info record marked as
  // changed.
  fb.Descr[key].InfoRecChanged = false;
  fb.Descr[key].IRChangedSaveN = true;
  return true;
}

// The mark lies inside the header, so counts, chain head and mark go out in one write.
bool IsamWriteDataHeader(IsamFileBlock& fb, std::uint8_t mark) {
  const IsamDatIndDescr& d = fb.Descr[0];
  IsamSmallInfoRec h{};
  h.FirstFree = d.FirstFree;
  h.NumberFree = d.NumberFree;
  h.NumRec = d.NumRec;
  h.LenRec = d.LenRec;
  h.NrOfKeys = fb.NrOfKeys;
  h.Mark = mark;
  if (!IsamWriteAt(*fb.DatF, 0, &h, sizeof h)) return false;
  fb.Descr[0].InfoRecChanged = false;
  return true;
}

}  // namespace qv
