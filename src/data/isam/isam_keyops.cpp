// The key operations callers use: entry checks, cutting keys to MaxKeyLen,
// and the rules that turn the B-tree results into the documented codes.
#include "data/isam/isam.h"
#include "data/isam/isam_btree.h"
#include "data/isam/isam_net_hooks.h"
#include "data/isam/isam_operation.h"
#include "data/isam/isam_page_buffer.h"

namespace qv {

namespace {

std::string_view Cut(std::string_view key) {
  return key.substr(0, std::min<std::size_t>(key.size(), MaxKeyLen));
}

void EndModification(IsamFileBlock& fb, bool ok, std::uint16_t repaired_code) {
  if (fb.SaveFB && IsamEngine().NetHooks) IsamEngine().NetHooks->EndSaveOperation(fb, ok, repaired_code);
}

}  // namespace

void BTFindKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string_view key) {
  IsamOperation op(fb, IsamAccess::kReads, KeyNr);
  if (!op.ok()) return;
  key = Cut(key);
  std::int32_t found_ref = 0;
  bool found = false;
  if (!IsamFindKey(*fb, KeyNr, key, found_ref, found)) return;
  if (found) {
    ref = found_ref;
    return;
  }
  if (!fb->Descr[KeyNr].AllowDupKeys) {
    IsamFail(kIsamNoMatchingKey);
    return;
  }
  // (key, 0) sorts before every entry of that key: the next entry is the one
  // with the lowest reference, if the key is there at all.
  std::string next_key;
  std::int32_t next_ref = 0;
  if (!IsamNextKey(*fb, KeyNr, next_ref, next_key)) {
    if (IsamError == kIsamNoLargerKey) IsamFail(kIsamNoMatchingKey);
    return;
  }
  if (next_key != key) {
    IsamFail(kIsamNoMatchingKey);
    return;
  }
  ref = next_ref;
}

void BTSearchKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string& key) {
  IsamOperation op(fb, IsamAccess::kReads, KeyNr);
  if (!op.ok()) return;
  const std::string search(Cut(key));
  std::int32_t found_ref = 0;
  bool found = false;
  if (!IsamFindKey(*fb, KeyNr, search, found_ref, found)) return;
  if (found) {
    ref = found_ref;
    key = search;
    return;
  }
  if (!IsamNextKey(*fb, KeyNr, ref, key) && IsamError == kIsamNoLargerKey) IsamFail(kIsamNoKeyFound);
}

namespace {

// The step a walk makes most: to the next item of the leaf it stands on,
// which the page buffer found last. Exactly what IsamNextKey does there
// (the same checks, the same recency), without the operation's set-up; any
// other case takes the full way.
bool NextInLeaf(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string& key) {
  IsamEngineState& engine = IsamEngine();
  if (fb != engine.LastValid || !engine.Initialized || fb->NetRecord || KeyNr < 1 || KeyNr > fb->NrOfKeys) {
    return false;
  }
  IsamDatIndDescr& d = fb->Descr[KeyNr];
  if (!d.SequentialOK || d.PathInd == 0 || d.WalkSteps >= d.NumKeys) return false;
  IsamSearchStep& top = d.Path[d.PathInd - 1];
  IsamRingBufferRec* e = IsamRecentHit(engine.PageBuffer, *fb, KeyNr, top.PageRef);
  if (!e || e->Page.BckwPageRef != 0 || top.ItemArrPos < 0 || top.ItemArrPos >= e->Page.ItemsOnPage) {
    return false;
  }
  IsamClearStatus();
  d.WalkSteps += 1;
  top.ItemArrPos += 1;
  const IsamPageView v(*e, d.KeyLen);
  IsamAssignKey(key, v.Key(top.ItemArrPos));
  ref = v.DataRef(top.ItemArrPos);
  return true;
}

}  // namespace

void BTNextKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string& key) {
  if (NextInLeaf(fb, KeyNr, ref, key)) return;
  IsamOperation op(fb, IsamAccess::kReads, KeyNr);
  if (!op.ok()) return;
  IsamDatIndDescr& d = fb->Descr[KeyNr];
  if (d.PathInd == 0) d.SequentialOK = true;
  if (key.size() > MaxKeyLen) key.resize(MaxKeyLen);
  IsamNextKey(*fb, KeyNr, ref, key);
}

void BTClearKey(IsamFileBlockPtr fb, int KeyNr) {
  IsamOperation op(fb, IsamAccess::kReads, KeyNr);
  if (!op.ok()) return;
  fb->Descr[KeyNr].PathInd = 0;
  fb->Descr[KeyNr].SequentialOK = true;
}

std::int32_t BTUsedKeys(IsamFileBlockPtr fb, int KeyNr) {
  IsamOperation op(fb, IsamAccess::kReads, KeyNr);
  if (!op.ok()) return 0;
  return fb->Descr[KeyNr].NumKeys;
}

void BTAddKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t ref, std::string_view key) {
  IsamOperation op(fb, IsamAccess::kWrites, KeyNr);
  if (!op.ok()) return;
  const bool ok = IsamAddKey(*fb, KeyNr, ref, Cut(key));
  EndModification(*fb, ok, kIsamSaveModeAddKeyRepaired);
}

void BTDeleteKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t ref, std::string_view key) {
  IsamOperation op(fb, IsamAccess::kWrites, KeyNr);
  if (!op.ok()) return;
  const bool ok = IsamDeleteKey(*fb, KeyNr, ref, Cut(key));
  EndModification(*fb, ok, kIsamSaveModeDeleteKeyRepaired);
}

}  // namespace qv
