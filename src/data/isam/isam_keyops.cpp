// The key operations callers use: entry checks, cutting keys to MaxKeyLen,
// and the rules that turn the B-tree results into the documented codes.
#include <algorithm>
#include <cstring>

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

// After a step that handed out an item of a leaf: arms the walk cursor for
// the items after it (not under a network, where every read takes the read
// prefix). `leaf` is the page the item came from, fetched last.
void ArmWalkCursor(IsamFileBlock& fb, int KeyNr, const IsamRingBufferRec* leaf) {
  if (!leaf || fb.NetRecord || leaf->Page.BckwPageRef != 0) return;
  IsamDatIndDescr& d = fb.Descr[KeyNr];
  if (d.PathInd == 0) return;
  IsamSearchStep& top = d.Path[d.PathInd - 1];
  if (top.PageRef != leaf->PageNo || top.ItemArrPos < 1) return;
  const std::int32_t left = std::min(leaf->Page.ItemsOnPage - top.ItemArrPos, d.NumKeys - d.WalkSteps);
  if (left <= 0) return;
  const IsamPageView v(*leaf, d.KeyLen);
  IsamWalkCursor& c = IsamEngine().Walk;
  c.fb = &fb;
  c.key = KeyNr;
  c.left = left;
  c.item = v.At(top.ItemArrPos);
  c.end = leaf->Packed ? leaf->Packed + d.LenRec
                       : reinterpret_cast<const std::uint8_t*>(leaf->Page.ItemArray + PageSize);
  c.stride = v.stride;
  c.pos = &top.ItemArrPos;
  c.steps = &d.WalkSteps;
  c.walk_key = &d.WalkKey;
}

// The step a walk makes most, to the next item of the leaf it stands on:
// what IsamNextKey does there (the same path, the same count of steps),
// read in place; returns the item stepped to. The leaf stays the most
// recently used page, as the full way would leave it. The cursor's fields
// are read before anything is stored (the stores through `pos` and `steps`
// could otherwise be taken to change them).
const std::uint8_t* StepWalkCursor(IsamEngineState& engine, std::int32_t& ref) {
  IsamWalkCursor& c = engine.Walk;
  const std::uint8_t* item = c.item + c.stride;
  std::int32_t* const pos = c.pos;
  std::int32_t* const steps = c.steps;
  c.left -= 1;
  c.item = item;
  engine.IsamOK = true;
  engine.IsamError = 0;
  engine.IsamDOSError = 0;
  engine.IsamDOSFunc = 0;
  *pos += 1;
  *steps += 1;
  std::memcpy(&ref, item, 4);
  return item;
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
  const IsamRingBufferRec* from = nullptr;
  if (!IsamNextKey(*fb, KeyNr, ref, key, &from)) {
    if (IsamError == kIsamNoLargerKey) IsamFail(kIsamNoKeyFound);
    return;
  }
  ArmWalkCursor(*fb, KeyNr, from);
}

namespace {

// BTNextKey on the full way: the operation's checks, and the step through
// the path (which arms the cursor when it ends in a leaf).
[[gnu::noinline]] void NextKeyFullWay(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string& key) {
  const IsamRingBufferRec* from = nullptr;
  {
    IsamOperation op(fb, IsamAccess::kReads, KeyNr);
    if (!op.ok()) return;
    IsamDatIndDescr& d = fb->Descr[KeyNr];
    if (d.PathInd == 0) d.SequentialOK = true;
    if (key.size() > MaxKeyLen) key.resize(MaxKeyLen);
    if (!IsamNextKey(*fb, KeyNr, ref, key, &from)) return;
  }
  if (IsamEngine().IsamOK) ArmWalkCursor(*fb, KeyNr, from);
}

// BTNextKeyInPlace on the full way.
[[gnu::noinline]] void NextKeyInPlaceFullWay(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref,
                                             std::string_view& key) {
  // `key` may view WalkKey, which the step rewrites: the step goes from a
  // copy, kept here so that its room is allocated once (not in the engine's
  // state, which must stay constant-initialized).
  static std::string from;
  from.assign(key);
  NextKeyFullWay(fb, KeyNr, ref, from);
  if (!IsamEngine().IsamOK) return;
  IsamKeyStr& out = fb->Descr[KeyNr].WalkKey;
  out.assign(from);
  key = out.view();
}

}  // namespace

void BTNextKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string& key) {
  IsamEngineState& engine = IsamEngine();
  if (engine.Walk.fb == fb && engine.Walk.key == KeyNr && engine.Walk.left > 0) {
    const std::uint8_t* k = StepWalkCursor(engine, ref) + IsamItemHeaderLen;
    IsamAssignKey(key, std::string_view(reinterpret_cast<const char*>(k + 1), k[0]));
  } else {
    NextKeyFullWay(fb, KeyNr, ref, key);
  }
}

void BTNextKeyInPlace(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string_view& key) {
  IsamEngineState& engine = IsamEngine();
  IsamWalkCursor& c = engine.Walk;
  if (c.fb == fb && c.key == KeyNr && c.left > 0) {
    IsamKeyStr* const out = c.walk_key;
    const std::uint8_t* const end = c.end;
    const std::uint8_t* k = StepWalkCursor(engine, ref) + IsamItemHeaderLen;
    const std::uint8_t len = k[0];
    // The whole key string in one fixed copy where the page's bytes reach
    // that far (all but the last items of a full page).
    if (end - k >= static_cast<std::ptrdiff_t>(sizeof(IsamKeyStr))) {
      std::memcpy(out, k, sizeof(IsamKeyStr));
    } else {
      std::memcpy(out, k, 1 + static_cast<std::size_t>(len));
    }
    key = std::string_view(out->data, len);
    return;
  }
  NextKeyInPlaceFullWay(fb, KeyNr, ref, key);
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
