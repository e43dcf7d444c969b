// Information records between the files and the descriptors, for the two
// moments the engine's own copy stops being the truth: another workstation
// reported a change (reload), or the journal puts a before-image back
// (restore). Every value taken from a file is checked before it is used.
#include <algorithm>
#include <cstring>

#include "data/isam/isam_alloc.h"
#include "data/isam/isam_io.h"
#include "data/isam/isam_net_internal.h"
#include "data/isam/isam_page_buffer.h"

namespace qv::isamnet {

namespace {

IsamSmallInfoRec HeaderOf(const SavedInfoRec& rec) {
  IsamSmallInfoRec h{};
  std::memcpy(&h, rec.data(), sizeof h);
  return h;
}

IsamInfoRec KeyRecOf(const SavedInfoRec& rec) {
  IsamInfoRec r{};
  std::memcpy(&r, rec.data(), sizeof r);
  return r;
}

// The record describes this block's data file: same record length and
// number of keys, counts that are not negative.
bool FitsData(const IsamFileBlock& fb, const IsamSmallInfoRec& h) {
  return h.LenRec == fb.Descr[0].LenRec && h.NrOfKeys == fb.NrOfKeys && h.NumRec >= 0 && h.NumberFree >= 0 &&
         h.NumberFree <= h.NumRec;
}

bool FitsKey(const IsamFileBlock& fb, int k, const IsamInfoRec& r) {
  return r.LenRec == fb.Descr[k].LenRec && r.NumRec >= 0 && r.NumberFree >= 0 && r.NumberFree <= r.NumRec &&
         r.KeysUsed >= 0 && r.RootRef >= 0 && r.RootRef <= r.NumRec;
}

void TakeData(IsamFileBlock& fb, const IsamSmallInfoRec& h) {
  IsamDatIndDescr& d = fb.Descr[0];
  d.FirstFree = h.FirstFree;
  d.NumberFree = h.NumberFree;
  d.NumRec = h.NumRec;
  d.InfoRecChanged = false;
  d.FreeChainChecked = false;
}

// The descriptor of key k takes the record; its pages and position, which
// were built on the old one, are dropped.
void TakeKey(IsamFileBlock& fb, int k, const IsamInfoRec& r) {
  IsamDatIndDescr& d = fb.Descr[k];
  d.FirstFree = r.FirstFree;
  d.NumberFree = r.NumberFree;
  d.NumRec = r.NumRec;
  d.RootRef = r.RootRef;
  d.AllowDupKeys = r.ADK != 0;
  d.NumKeys = r.KeysUsed;
  d.InfoRecChanged = false;
  d.FreeChainChecked = false;
  d.SequentialOK = false;
  fb.MaxPages = std::max(fb.MaxPages, r.NumRec);
  IsamDropPages(fb, k);
}

}  // namespace

SavedInfoRec CurrentInfoRec(const IsamFileBlock& fb, int ind) {
  SavedInfoRec rec{};
  const IsamDatIndDescr& d = fb.Descr[static_cast<std::size_t>(ind)];
  if (ind == 0) {
    IsamSmallInfoRec h{};
    h.FirstFree = d.FirstFree;
    h.NumberFree = d.NumberFree;
    h.NumRec = d.NumRec;
    h.LenRec = d.LenRec;
    h.NrOfKeys = fb.NrOfKeys;
    h.Mark = 0;  // save mode never sets the mark
    std::memcpy(rec.data(), &h, sizeof h);
  } else {
    const IsamInfoRec r = IsamInfoRecOf(d);
    std::memcpy(rec.data(), &r, sizeof r);
  }
  return rec;
}

bool IsamReloadInfoRec(IsamFileBlock& fb, int ind) {
  if (ind == 0) {
    IsamSmallInfoRec h{};
    if (!IsamReadAt(*fb.DatF, 0, &h, sizeof h)) return false;
    if (!FitsData(fb, h)) return IsamFail(kIsamInconsistent);
    TakeData(fb, h);
    return true;
  }
  IsamInfoRec r{};
  if (!IsamReadAt(*fb.IxF, fb.Descr[static_cast<std::size_t>(ind)].BlockOfs, &r, sizeof r)) return false;
  if (!FitsKey(fb, ind, r)) return IsamFail(kIsamInconsistent);
  TakeKey(fb, ind, r);
  return true;
}

bool IsamRestoreInfoRec(IsamFileBlock& fb, int ind, const SavedInfoRec& rec) {
  if (ind == 0) {
    const IsamSmallInfoRec h = HeaderOf(rec);
    if (!FitsData(fb, h)) return IsamFail(kIsamRepairFailed);
    if (!IsamWriteAt(*fb.DatF, 0, rec.data(), sizeof(IsamSmallInfoRec))) return false;
    TakeData(fb, h);
    return true;
  }
  const IsamInfoRec r = KeyRecOf(rec);
  if (!FitsKey(fb, ind, r)) return IsamFail(kIsamRepairFailed);
  if (!IsamWriteAt(*fb.IxF, fb.Descr[static_cast<std::size_t>(ind)].BlockOfs, rec.data(), sizeof r))
    return false;
  TakeKey(fb, ind, r);
  return true;
}

}  // namespace qv::isamnet
