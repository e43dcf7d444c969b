// Finding and walking a key's entries.
#include <algorithm>

#include "data/isam/isam_btree.h"
#include "data/isam/isam_engine.h"
#include "data/isam/isam_page_buffer.h"

namespace qv {

// Walks from the root and stores each page with the position taken in it in d.Path, which
// IsamNextKey continues from. ref is also input, passed to each page search, and is overwritten
// only on a match. A failed page read leaves SequentialOK false.
bool IsamFindKey(IsamFileBlock& fb, int k, std::string_view key, std::int32_t& ref, bool& found) {
  IsamDatIndDescr& d = fb.Descr[k];
  d.SequentialOK = false;
  d.PathInd = 0;
  d.WalkSteps = 0;
  found = false;
  std::int32_t page = d.RootRef;
  while (page != 0 && !found) {
    // Keeps the step below from writing past Path, also when damaged links form a loop.
    if (d.PathInd == MaxHeight) {
      d.PathInd = 0;
      return IsamFail(kIsamInconsistent);
    }
    IsamRingBufferRec* e = IsamGetPageView(fb, k, page);
    if (!e) {
      d.PathInd = 0;
      return false;
    }
    const IsamPageView v(*e, d.KeyLen);
    const IsamPageSearch s = IsamSearchPage(v, key, ref, d.AllowDupKeys);
    IsamSearchStep& step = d.Path[d.PathInd++];
    step.PageRef = page;
    if (s.found) {
      ref = v.DataRef(s.K);
      step.ItemArrPos = s.K;
      found = true;
    } else {
      step.ItemArrPos = s.R;
      page = v.Child(s.R);
    }
  }
  // Steps at position 0 have no smaller entry on their page. Dropping them ends the path at the
  // nearest smaller entry, or empties it if there is none, so the next walk starts at the first
  // entry.
  if (!found) {
    while (d.PathInd > 0 && d.Path[d.PathInd - 1].ItemArrPos == 0) --d.PathInd;
  }
  d.SequentialOK = true;
  return true;
}

bool IsamNextKey(IsamFileBlock& fb, int k, std::int32_t& ref, std::string& key,
                 const IsamRingBufferRec** from) {
  IsamDatIndDescr& d = fb.Descr[k];
  // Without a valid path, the caller's key and ref set the place; if that entry is gone, the walk
  // goes on with the next larger one.
  if (!d.SequentialOK) {
    if (!d.SearchForSequentialEnabled) return IsamFail(kIsamSequentialNotAllowed);
    bool found = false;
    std::int32_t search_ref = ref;
    const std::string search_key = key;
    if (!IsamFindKey(fb, k, search_key, search_ref, found)) return false;
  }
  // Emptying the path makes a later walk restart at the smallest entry.
  auto fail = [&d](std::uint16_t code) {
    d.PathInd = 0;
    return IsamFail(code);
  };

  IsamRingBufferRec* cur = nullptr;
  std::int32_t next = d.RootRef;
  if (d.PathInd == 0) d.WalkSteps = 0;
  if (d.PathInd > 0) {
    IsamSearchStep& top = d.Path[d.PathInd - 1];
    cur = IsamGetPageView(fb, k, top.PageRef);
    if (!cur) return fail(IsamError);
    top.ItemArrPos = std::min<std::int32_t>(top.ItemArrPos, cur->Page.ItemsOnPage);
    next = IsamPageView(*cur, d.KeyLen).Child(top.ItemArrPos);
  }
  // The successor is the leftmost entry of the subtree right of the current one, if there is such
  // a subtree.
  while (next != 0) {
    if (d.PathInd == MaxHeight) return fail(kIsamInconsistent);
    d.Path[d.PathInd++] = IsamSearchStep{next, 0};
    cur = IsamGetPageView(fb, k, next);
    if (!cur) return fail(IsamError);
    next = cur->Page.BckwPageRef;
  }
  if (d.PathInd == 0) {  // empty index
    d.SequentialOK = true;
    return fail(kIsamNoLargerKey);
  }
  // Used-up pages are left for their parent: with the root at 2 and a 40-item leaf at 40, the
  // root's item 3 follows.
  while (d.PathInd >= 2 && d.Path[d.PathInd - 1].ItemArrPos >= cur->Page.ItemsOnPage) {
    --d.PathInd;
    cur = IsamGetPageView(fb, k, d.Path[d.PathInd - 1].PageRef);
    if (!cur) return fail(IsamError);
  }
  IsamSearchStep& top = d.Path[d.PathInd - 1];
  d.SequentialOK = true;
  if (top.ItemArrPos >= cur->Page.ItemsOnPage) return fail(kIsamNoLargerKey);
  // A walk yields at most NumKeys entries, so looping links cannot keep it running forever.
  if (d.WalkSteps >= d.NumKeys) return fail(kIsamInconsistent);
  d.WalkSteps += 1;
  top.ItemArrPos += 1;
  const IsamPageView v(*cur, d.KeyLen);
  IsamAssignKey(key, v.Key(top.ItemArrPos));
  ref = v.DataRef(top.ItemArrPos);
  if (from) *from = cur;
  return true;
}

}  // namespace qv
