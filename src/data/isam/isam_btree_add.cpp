// Adding an entry: insert into the leaf, and when a page is full balance it
// with one sibling or split it 31 + 1 + 31, growing a new root at the top.
#include <cstring>
#include <limits>

#include "data/isam/isam_alloc.h"
#include "data/isam/isam_btree.h"
#include "data/isam/isam_engine.h"
#include "data/isam/isam_page_buffer.h"

namespace qv {

namespace {

struct AddContext {
  IsamFileBlock& fb;
  int k;
  IsamDatIndDescr& d;
  std::string_view key;
  std::int32_t ref;
  bool grown = false;  // an item U is handed up
  IsamItem U{};
  bool changed = false;  // some page has been changed
};

bool Touch(AddContext& c, IsamRingBufferRec& e) {
  c.changed = true;
  return IsamTouchPage(c.fb, e);
}

// The page's items with U inserted after item R, in key order.
int MergeWithU(const IsamPage& p, int R, const IsamItem& U, IsamItem* out) {
  const int n = p.ItemsOnPage;
  std::memcpy(out, p.ItemArray, sizeof(IsamItem) * R);
  out[R] = U;
  std::memcpy(out + R + 1, p.ItemArray + R, sizeof(IsamItem) * (n - R));
  return n + 1;
}

// P (full) and its sibling S below C share their items: the left page of the
// pair takes the first ones, one goes up as the new separator, the right page
// takes the rest; P keeps T div 2.
bool Balance(AddContext& c, IsamRingBufferRec& pe, IsamRingBufferRec& se, IsamRingBufferRec& ce, int R,
             int sep_idx, bool sibling_right) {
  if (!Touch(c, pe) || !Touch(c, se) || !Touch(c, ce)) return false;
  IsamItem seq[2 * PageSize + 1];
  IsamPage& P = pe.Page;
  IsamPage& S = se.Page;
  IsamPage& C = ce.Page;
  IsamRingBufferRec& left = sibling_right ? pe : se;
  IsamRingBufferRec& right = sibling_right ? se : pe;
  IsamItem sep = C.Item(sep_idx);
  sep.PageRef = right.Page.BckwPageRef;
  int T = 0;
  if (sibling_right) {
    T = MergeWithU(P, R, c.U, seq);
    seq[T++] = sep;
    std::memcpy(seq + T, S.ItemArray, sizeof(IsamItem) * S.ItemsOnPage);
    T += S.ItemsOnPage;
  } else {
    std::memcpy(seq, S.ItemArray, sizeof(IsamItem) * S.ItemsOnPage);
    T = S.ItemsOnPage;
    seq[T++] = sep;
    T += MergeWithU(P, R, c.U, seq + T);
  }
  const int left_count = sibling_right ? T / 2 : T - 1 - T / 2;
  const int right_count = T - 1 - left_count;
  std::memcpy(left.Page.ItemArray, seq, sizeof(IsamItem) * left_count);
  left.Page.ItemsOnPage = static_cast<std::uint16_t>(left_count);
  IsamItem up = seq[left_count];
  right.Page.BckwPageRef = up.PageRef;
  std::memcpy(right.Page.ItemArray, seq + left_count + 1, sizeof(IsamItem) * right_count);
  right.Page.ItemsOnPage = static_cast<std::uint16_t>(right_count);
  up.PageRef = right.PageNo;
  C.Item(sep_idx) = up;
  c.grown = false;
  return true;
}

// Puts U after item R of page P, reached from C through C's item RV.
bool PutItem(AddContext& c, std::int32_t P, std::int32_t C, int RV, int R) {
  IsamRingBufferRec* pe = IsamGetPageView(c.fb, c.k, P);
  if (!pe) return false;
  const int n = pe->Page.ItemsOnPage;
  if (R > n) return IsamFail(kIsamInconsistent);
  // A page with room, still packed over its copy: the item goes in there.
  if (n < PageSize && IsamInsertPacked(c.fb, *pe, R, c.U)) {
    c.changed = true;
    c.grown = false;
    return true;
  }
  if (!IsamMaterializePage(*pe)) return false;
  if (n < PageSize) {
    if (!Touch(c, *pe)) return false;
    IsamPage& p = pe->Page;
    std::memmove(p.ItemArray + R + 1, p.ItemArray + R, sizeof(IsamItem) * (n - R));
    p.ItemArray[R] = c.U;
    p.ItemsOnPage = static_cast<std::uint16_t>(n + 1);
    c.grown = false;
    return true;
  }
  if (C != 0) {
    IsamRingBufferRec* ce = IsamGetPage(c.fb, c.k, C);
    if (!ce) return false;
    const int cn = ce->Page.ItemsOnPage;
    if (RV > cn || ce->Page.Child(RV) != P) return IsamFail(kIsamInconsistent);
    const bool sibling_right = RV < cn;
    const int sep_idx = sibling_right ? RV + 1 : RV;
    const std::int32_t S = sibling_right ? ce->Page.Item(RV + 1).PageRef : ce->Page.Child(RV - 1);
    if (S == P || S == C) return IsamFail(kIsamInconsistent);
    IsamRingBufferRec* se = IsamGetPage(c.fb, c.k, S);
    if (!se) return false;
    if ((se->Page.BckwPageRef == 0) != (pe->Page.BckwPageRef == 0)) return IsamFail(kIsamInconsistent);
    if (se->Page.ItemsOnPage < PageSize) return Balance(c, *pe, *se, *ce, R, sep_idx, sibling_right);
  }
  // Split: the first 31 stay, the 32nd goes up, the last 31 move to Q.
  IsamRingBufferRec* qe = IsamNewPage(c.fb, c.k);
  if (!qe) return false;
  c.changed = true;
  if (!Touch(c, *pe)) return false;
  IsamItem seq[PageSize + 1];
  MergeWithU(pe->Page, R, c.U, seq);
  std::memcpy(pe->Page.ItemArray, seq, sizeof(IsamItem) * Order);
  pe->Page.ItemsOnPage = Order;
  IsamItem V = seq[Order];
  std::memcpy(qe->Page.ItemArray, seq + Order + 1, sizeof(IsamItem) * Order);
  qe->Page.ItemsOnPage = Order;
  qe->Page.BckwPageRef = V.PageRef;
  V.PageRef = qe->PageNo;
  c.U = V;
  return true;
}

// Inserts into page P; `all_full` tells whether every page above is full, so
// that a root split that would make the tree deeper than MaxHeight is refused
// before anything changes.
bool Insert(AddContext& c, std::int32_t P, std::int32_t C, int RV, int depth, bool all_full) {
  if (P == 0) {
    if (depth == MaxHeight && all_full) return IsamFail(kIsamInconsistent);
    c.U = IsamItem{};
    c.U.DataRef = c.ref;
    c.U.PageRef = 0;
    c.U.KeyStr.assign(c.key);
    c.grown = true;
    return true;
  }
  if (depth == MaxHeight) return IsamFail(kIsamInconsistent);
  // On the way down pages are only read; PutItem takes the one it changes.
  IsamRingBufferRec* pe = IsamGetPageView(c.fb, c.k, P);
  if (!pe) return false;
  const IsamPageView v(*pe, c.d.KeyLen);
  const IsamPageSearch s = IsamSearchPage(v, c.key, c.ref, c.d.AllowDupKeys);
  if (s.found) return IsamFail(kIsamDuplicateKey);
  const std::int32_t child = v.Child(s.R);
  const bool full = all_full && v.ItemsOnPage == PageSize;
  if (!Insert(c, child, P, s.R, depth + 1, full)) return false;
  if (!c.grown) return true;
  return PutItem(c, P, C, RV, s.R);
}

}  // namespace

bool IsamAddKey(IsamFileBlock& fb, int k, std::int32_t ref, std::string_view key) {
  IsamDatIndDescr& d = fb.Descr[k];
  if (static_cast<int>(key.size()) > d.KeyLen) return IsamFail(kIsamKeyTooLong);
  if (d.NumKeys == std::numeric_limits<std::int32_t>::max()) return IsamFail(kIsamInconsistent);
  if (!IsamMarkDataBuffered(fb)) return false;
  if (!IsamBeforeInfoRecChange(fb, k)) return false;
  // The pages an add may need come from the free chain first; check it now
  // so that a damaged chain stops the add before any page changes.
  if (!IsamValidateFreeChain(fb, k)) return false;
  d.SequentialOK = false;
  AddContext c{fb, k, d, key, ref};
  const std::int32_t old_root = d.RootRef;
  bool ok = Insert(c, old_root, 0, -1, 0, true);
  if (ok && c.grown) {
    IsamRingBufferRec* root = IsamNewPage(fb, k);
    ok = root != nullptr;
    if (ok) {
      c.changed = true;
      root->Page.ItemsOnPage = 1;
      root->Page.BckwPageRef = old_root;
      root->Page.ItemArray[0] = c.U;
      d.RootRef = root->PageNo;
    }
  }
  if (!ok) {
    if (c.changed) fb.Damaged = true;
    return false;
  }
  d.NumKeys += 1;
  d.InfoRecChanged = true;
  return true;
}

}  // namespace qv
