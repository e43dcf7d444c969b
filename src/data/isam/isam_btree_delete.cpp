// Deleting an entry: remove it from its leaf, or replace an inner entry by the
// largest entry of its left subtree; repair underflows (30 items or fewer) by
// moving (mb - 30) div 2 items from a sibling or by merging with it.
#include <cstring>

#include "data/isam/isam_alloc.h"
#include "data/isam/isam_btree.h"
#include "data/isam/isam_engine.h"
#include "data/isam/isam_page_buffer.h"

namespace qv {

namespace {

constexpr int kUnderflowAt = Order - 1;  // a non-root page with 30 items or fewer underflows

struct DeleteContext {
  IsamFileBlock& fb;
  int k;
  IsamDatIndDescr& d;
  std::string_view key;
  std::int32_t ref;
  bool h = false;  // the page just handled underflowed
  bool changed = false;
};

bool Touch(DeleteContext& c, IsamRingBufferRec& e) {
  c.changed = true;
  return IsamTouchPage(c.fb, e);
}

void RemoveItem(IsamPage& p, int i) {
  const int n = p.ItemsOnPage;
  std::memmove(p.ItemArray + i - 1, p.ItemArray + i, sizeof(IsamItem) * (n - i));
  p.ItemsOnPage = static_cast<std::uint16_t>(n - 1);
}

// Page A = C.Child(s) has underflowed; repair it with its right sibling (when
// s < C's count) or its left one.
bool Underflow(DeleteContext& c, std::int32_t C, std::int32_t A, int s) {
  IsamRingBufferRec* ce = IsamGetPage(c.fb, c.k, C);
  if (!ce) return false;
  IsamRingBufferRec* ae = IsamGetPage(c.fb, c.k, A);
  if (!ae) return false;
  IsamPage& cp = ce->Page;
  IsamPage& a = ae->Page;
  const int mc = cp.ItemsOnPage;
  if (s > mc || cp.Child(s) != A) return IsamFail(kIsamInconsistent);
  const bool right = s < mc;
  const std::int32_t B = right ? cp.Item(s + 1).PageRef : cp.Child(s - 1);
  if (B == A || B == C) return IsamFail(kIsamInconsistent);
  IsamRingBufferRec* be = IsamGetPage(c.fb, c.k, B);
  if (!be) return false;
  IsamPage& b = be->Page;
  if (b.IsLeaf() != a.IsLeaf()) return IsamFail(kIsamInconsistent);
  const int ma = a.ItemsOnPage;
  const int mb = b.ItemsOnPage;
  const int k = (mb - kUnderflowAt) / 2;
  // B changes unless it is merged into A and released.
  const bool b_changes = k > 0 || !right;
  if (!Touch(c, *ae) || !Touch(c, *ce) || (b_changes && !Touch(c, *be))) return false;

  if (right) {
    const int sep_idx = s + 1;
    IsamItem sep = cp.Item(sep_idx);
    sep.PageRef = b.BckwPageRef;
    a.ItemArray[ma] = sep;
    if (k > 0) {
      // The separator and k - 1 items of B go to A; B's k-th item goes up.
      std::memcpy(a.ItemArray + ma + 1, b.ItemArray, sizeof(IsamItem) * (k - 1));
      IsamItem up = b.Item(k);
      b.BckwPageRef = up.PageRef;
      up.PageRef = B;
      cp.Item(sep_idx) = up;
      std::memmove(b.ItemArray, b.ItemArray + k, sizeof(IsamItem) * (mb - k));
      b.ItemsOnPage = static_cast<std::uint16_t>(mb - k);
      a.ItemsOnPage = static_cast<std::uint16_t>(ma + k);
      c.h = false;
      return true;
    }
    // Merge: A, the separator and B become A; B is released.
    std::memcpy(a.ItemArray + ma + 1, b.ItemArray, sizeof(IsamItem) * mb);
    a.ItemsOnPage = static_cast<std::uint16_t>(ma + 1 + mb);
    RemoveItem(cp, sep_idx);
    c.h = cp.ItemsOnPage <= kUnderflowAt;
    return IsamDeleteRecOrPage(c.fb, c.k, B);
  }

  const int sep_idx = s;
  if (k > 0) {
    // The separator and B's last k - 1 items go to the front of A; the item
    // before them goes up.
    std::memmove(a.ItemArray + k, a.ItemArray, sizeof(IsamItem) * ma);
    IsamItem sep = cp.Item(sep_idx);
    sep.PageRef = a.BckwPageRef;
    a.Item(k) = sep;
    std::memcpy(a.ItemArray, b.ItemArray + (mb - k + 1), sizeof(IsamItem) * (k - 1));
    IsamItem up = b.Item(mb - k + 1);
    a.BckwPageRef = up.PageRef;
    up.PageRef = A;
    cp.Item(sep_idx) = up;
    b.ItemsOnPage = static_cast<std::uint16_t>(mb - k);
    a.ItemsOnPage = static_cast<std::uint16_t>(ma + k);
    c.h = false;
    return true;
  }
  // Merge: B, the separator and A become B; A is released.
  IsamItem sep = cp.Item(sep_idx);
  sep.PageRef = a.BckwPageRef;
  b.ItemArray[mb] = sep;
  std::memcpy(b.ItemArray + mb + 1, a.ItemArray, sizeof(IsamItem) * ma);
  b.ItemsOnPage = static_cast<std::uint16_t>(mb + 1 + ma);
  RemoveItem(cp, sep_idx);
  c.h = cp.ItemsOnPage <= kUnderflowAt;
  return IsamDeleteRecOrPage(c.fb, c.k, A);
}

// Replaces item K of page A by the largest entry below page p (the left
// subtree of item K) and removes that entry from its leaf.
bool DeleteLargest(DeleteContext& c, std::int32_t A, int K, std::int32_t p, int depth) {
  if (depth == MaxHeight) return IsamFail(kIsamInconsistent);
  IsamRingBufferRec* pe = IsamGetPageView(c.fb, c.k, p);
  if (!pe) return false;
  const int m = pe->Page.ItemsOnPage;
  if (m < 1) return IsamFail(kIsamInconsistent);
  const std::int32_t q = IsamPageView(*pe, c.d.KeyLen).PageRef(m);
  if (q != 0) {
    if (!DeleteLargest(c, A, K, q, depth + 1)) return false;
    return !c.h || Underflow(c, p, q, m);
  }
  pe = IsamGetPage(c.fb, c.k, p);  // the leaf changes
  if (!pe) return false;
  IsamRingBufferRec* ae = IsamGetPage(c.fb, c.k, A);
  if (!ae) return false;
  if (K > ae->Page.ItemsOnPage) return IsamFail(kIsamInconsistent);
  if (!Touch(c, *ae) || !Touch(c, *pe)) return false;
  IsamItem& target = ae->Page.Item(K);
  const IsamItem& largest = pe->Page.Item(m);
  target.DataRef = largest.DataRef;
  target.KeyStr = largest.KeyStr;
  pe->Page.ItemsOnPage = static_cast<std::uint16_t>(m - 1);
  c.h = m - 1 <= kUnderflowAt;
  return true;
}

bool Delete(DeleteContext& c, std::int32_t A, int depth) {
  if (A == 0) return IsamFail(kIsamDeleteKeyNotFound);
  if (depth == MaxHeight) return IsamFail(kIsamInconsistent);
  // Read on the way down; unpacked only where it changes.
  IsamRingBufferRec* ae = IsamGetPageView(c.fb, c.k, A);
  if (!ae) return false;
  const IsamPageView v(*ae, c.d.KeyLen);
  const IsamPageSearch s = IsamSearchPage(v, c.key, c.ref, c.d.AllowDupKeys);
  const std::int32_t q = v.Child(s.R);
  if (s.found && q == 0) {
    if (!Touch(c, *ae)) return false;
    RemoveItem(ae->Page, s.K);
    c.h = ae->Page.ItemsOnPage <= kUnderflowAt;
    return true;
  }
  if (s.found) {
    if (!DeleteLargest(c, A, s.K, q, depth + 1)) return false;
  } else {
    if (q == 0) return IsamFail(kIsamDeleteKeyNotFound);
    if (!Delete(c, q, depth + 1)) return false;
  }
  return !c.h || Underflow(c, A, q, s.R);
}

}  // namespace

bool IsamDeleteKey(IsamFileBlock& fb, int k, std::int32_t ref, std::string_view key) {
  IsamDatIndDescr& d = fb.Descr[k];
  if (!IsamMarkDataBuffered(fb)) return false;
  if (!IsamBeforeInfoRecChange(fb, k)) return false;
  d.SequentialOK = false;
  DeleteContext c{fb, k, d, key, ref};
  bool ok = Delete(c, d.RootRef, 0);
  if (ok && c.h) {
    IsamRingBufferRec* root = IsamGetPage(fb, k, d.RootRef);
    ok = root != nullptr;
    if (ok && root->Page.ItemsOnPage == 0) {
      const std::int32_t old_root = d.RootRef;
      d.RootRef = root->Page.BckwPageRef;
      ok = IsamDeleteRecOrPage(fb, k, old_root);
    }
  }
  if (!ok) {
    if (c.changed) fb.Damaged = true;
    return false;
  }
  if (d.NumKeys > 0) d.NumKeys -= 1;
  d.InfoRecChanged = true;
  return true;
}

}  // namespace qv
