/*
 * Checks the structure of an ISAM file block in two stages. An entry point first fills a BlockView
 * with the recorded counts and chain heads and with two callbacks that fetch a page or a link,
 * either from the files or from an open block. CheckBlock then runs one walk over that view, so
 * the walking code does not depend on where the bytes come from. The walk marks free data slots
 * first, then follows each key's tree and marks the records it references, and last looks for
 * slots with neither mark. Problems collect in one IsamCheckReport, and a damaged chain or subtree
 * is abandoned while the rest is still walked.
 */
#include "data/isam/isam_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "data/isam/isam_keys.h"
#include "data/isam/isam_names.h"
#include "data/isam/isam_page_buffer.h"
#include "data/isam/isam_page_codec.h"
#include "data/isam/isam_slot_cache.h"
#include "platform/file_system.h"
#include "platform/path_reason.h"

namespace qv {

// The count goes up even when the list is full, so the 201st problem is counted but not stored.
// consistent() relies on the count, not on the length of the list.
void IsamCheckReport::Add(std::string problem) {
  ++problems_found;
  if (problems.size() < kMaxProblems) problems.push_back(std::move(problem));
}

namespace {

using platform::File;

// What the walker needs to know of a file block, however it was obtained.
struct KeyView {
  std::int32_t FirstFree = IsamNoLink;
  std::int32_t NumberFree = 0;
  std::int32_t NumRec = 0;    // as recorded
  // Bitmaps are sized Readable + 1, so a slot number must be compared with this before it is used
  // as an index. Element 0 is unused because slots count from 1.
  std::int32_t Readable = 0;  // pages that can be read: min(NumRec, file)
  std::int32_t RootRef = 0;
  bool AllowDupKeys = false;
  std::int32_t KeysUsed = 0;
  int KeyLen = 0;
};
struct BlockView {
  std::int32_t FirstFree = IsamNoLink;
  std::int32_t NumberFree = 0;
  std::int32_t NumRec = 0;
  std::int32_t Readable = 0;
  std::vector<KeyView> keys;  // keys[k-1] is key k
  // Page `page` of key `key` unpacked; nullptr on success else the reason.
  std::function<const char*(int key, std::int32_t page, IsamPage& out)> load_page;
  // The link in the first four bytes of a slot (ind 0 = data file).
  std::function<bool(int ind, std::int32_t slot, std::int32_t& link)> read_link;
};

std::string Str(std::int64_t v) { return std::to_string(v); }

// Walks a free chain; marks its slots in `free` and reports bad links,
// cycles and a wrong count.
void WalkFreeChain(const std::string& what, int ind, std::int32_t first, std::int32_t number_free,
                   std::int32_t readable, std::int32_t num_rec, const BlockView& v, std::vector<bool>& free,
                   IsamCheckReport& r) {
  // The caller passes `free` with no bit set, and each step either sets a new bit or returns. The
  // walk therefore ends after at most `readable` slots, whatever the links hold.
  std::int32_t slot = first;
  std::int64_t count = 0;
  while (slot != IsamNoLink) {
    if (slot < 1 || slot > num_rec) {
      r.Add(what + " free chain: link " + Str(slot) + " outside 1.." + Str(num_rec));
      return;
    }
    // This has to come before the bitmap lookup: a slot may be within num_rec and still lie beyond
    // the end of `free`.
    if (slot > readable) {
      r.Add(what + " free chain: slot " + Str(slot) + " lies past the end of the file");
      return;
    }
    if (free[static_cast<std::size_t>(slot)]) {
      r.Add(what + " free chain: cycle at slot " + Str(slot));
      return;
    }
    free[static_cast<std::size_t>(slot)] = true;
    ++count;
    std::int32_t link = 0;
    if (!v.read_link(ind, slot, link)) {
      r.Add(what + " free chain: slot " + Str(slot) + " cannot be read");
      return;
    }
    slot = link;
  }
  // Reached only when the chain ended properly with IsamNoLink, since a broken chain has already
  // been reported. For example, 5 -> 3 -> end with NumberFree 3 gives a count of 2 and a report.
  if (count != number_free) {
    r.Add(what + " free chain holds " + Str(count) + " slots but NumberFree is " + Str(number_free));
  }
}

// The state of one key's walk. data_referenced is shared by the walks of all keys, while in_tree,
// the entry count and the previous entry start afresh for each key.
struct TreeWalk {
  const BlockView& v;
  int k;
  const KeyView& key;
  const std::vector<bool>& data_free;
  std::vector<bool>& data_referenced;
  const std::vector<bool>& page_free;
  std::vector<bool> in_tree;
  IsamCheckReport& r;
  std::string name;
  int leaf_depth = -1;
  std::int64_t entries = 0;
  // The previous entry in key order. It is carried across page boundaries, so the last entry of a
  // child page is compared with the parent item that follows it.
  bool have_prev = false;
  std::string prev_key = {};
  std::int32_t prev_ref = 0;

  void Entry(std::int32_t page, int i, const IsamItem& item) {
    const std::string_view kstr = item.KeyStr.view();
    // The reference number takes part in the comparison along with the key string, and an equal
    // result is a violation too.
    if (have_prev && IsamCompKeys(prev_key, prev_ref, kstr, item.DataRef, key.AllowDupKeys) >= 0) {
      r.Add(name + " page " + Str(page) + " item " + Str(i) + ": entry not above the one before it");
    }
    have_prev = true;
    // The text is copied because kstr looks into a page that is released when its Visit returns.
    // The entry is remembered even if it was out of order, so in A, C, B, D only B is reported.
    prev_key.assign(kstr);
    prev_ref = item.DataRef;
    ++entries;
    const std::int32_t ref = item.DataRef;
    if (ref < 1 || ref > v.NumRec) {
      r.Add(name + " page " + Str(page) + " item " + Str(i) + ": DataRef " + Str(ref) + " outside 1.." +
            Str(v.NumRec));
    } else if (ref <= v.Readable && data_free[static_cast<std::size_t>(ref)]) {
      r.Add(name + " page " + Str(page) + " item " + Str(i) + ": DataRef " + Str(ref) +
            " is a deleted record");
    } else if (ref <= v.Readable) {
      // One reference from any key is enough. A reference above Readable but within NumRec gets no
      // mark, because the bitmaps have no element for it.
      data_referenced[static_cast<std::size_t>(ref)] = true;
    }
  }

  // Visits a subtree in key order: the leftmost child through BckwPageRef, then each item followed
  // by the child its PageRef names. Entry relies on this order for its comparison. A page that
  // fails one of the early checks is reported and its subtree skipped, while the caller goes on
  // with the next item.
  void Visit(std::int32_t page, int depth, bool is_root) {
    // Limits the recursion, the root being at depth 1.
    if (depth > MaxHeight) {
      r.Add(name + ": deeper than " + Str(MaxHeight) + " pages at page " + Str(page));
      return;
    }
    if (page < 1 || page > key.NumRec) {
      r.Add(name + ": page reference " + Str(page) + " outside 1.." + Str(key.NumRec));
      return;
    }
    if (page > key.Readable) {
      r.Add(name + ": page " + Str(page) + " lies past the end of the index file");
      return;
    }
    const auto p = static_cast<std::size_t>(page);
    if (page_free[p]) {
      r.Add(name + ": page " + Str(page) + " is in the tree and on the free chain");
      return;
    }
    // The marks stay set for the whole walk, so this catches a loop back to an ancestor as well as
    // a page shared by two parents.
    if (in_tree[p]) {
      r.Add(name + ": page " + Str(page) + " is reached twice");
      return;
    }
    // Marked before loading, so a page that cannot be read is not also counted as lost. Its
    // children are never visited and may still turn up in that count.
    in_tree[p] = true;
    // Each level keeps its page while its children are visited, so the pages are put on the heap
    // rather than on the recursion's stack.
    auto pg = std::make_unique<IsamPage>();
    if (const char* why = v.load_page(k, page, *pg)) {
      r.Add(name + " page " + Str(page) + ": " + why);
      return;
    }
    const int n = pg->ItemsOnPage;
    // The root is exempt from the minimum of Order items.
    if (!is_root && n < Order) {
      r.Add(name + " page " + Str(page) + " holds " + Str(n) + " items, fewer than " + Str(Order));
    }
    const bool leaf = pg->IsLeaf();
    if (leaf) {
      // The first leaf reached, the leftmost one, sets the depth that later leaves are compared
      // with.
      if (leaf_depth < 0) {
        leaf_depth = depth;
      } else if (leaf_depth != depth) {
        r.Add(name + ": leaf page " + Str(page) + " at depth " + Str(depth) + ", others at " +
              Str(leaf_depth));
      }
    } else {
      Visit(pg->BckwPageRef, depth + 1, false);
    }
    for (int i = 1; i <= n; ++i) {
      Entry(page, i, pg->Item(i));
      if (!leaf) Visit(pg->Item(i).PageRef, depth + 1, false);
    }
  }
};

void CheckKeys(const BlockView& v, const std::vector<bool>& data_free, std::vector<bool>& data_referenced,
               IsamCheckReport& r) {
  for (int k = 1; k <= static_cast<int>(v.keys.size()); ++k) {
    const KeyView& key = v.keys[static_cast<std::size_t>(k - 1)];
    const std::string name = "key " + Str(k);
    std::vector<bool> page_free(static_cast<std::size_t>(key.Readable) + 1, false);
    WalkFreeChain(name + " page", k, key.FirstFree, key.NumberFree, key.Readable, key.NumRec, v, page_free,
                  r);
    TreeWalk w{.v = v,
               .k = k,
               .key = key,
               .data_free = data_free,
               .data_referenced = data_referenced,
               .page_free = page_free,
               .in_tree = std::vector<bool>(page_free.size(), false),
               .r = r,
               .name = name};
    // RootRef 0 means an empty index. There is then nothing to walk, and any page that is not free
    // counts as lost.
    if (key.RootRef != 0) w.Visit(key.RootRef, 1, true);
    // If part of the tree was skipped, its entries are missing from the count, so this problem can
    // be a consequence of one reported earlier.
    if (w.entries != key.KeysUsed) {
      r.Add(name + ": KeysUsed is " + Str(key.KeysUsed) + " but the tree holds " + Str(w.entries) +
            " entries");
    }
    // Pushed for each key, even an empty or damaged one, so that index k-1 stays in step with the
    // key number.
    r.entries.push_back(w.entries);
    std::int64_t lost = 0;
    std::int32_t first_lost = 0;
    for (std::int32_t p = 1; p <= key.Readable; ++p) {
      if (!page_free[static_cast<std::size_t>(p)] && !w.in_tree[static_cast<std::size_t>(p)]) {
        if (lost++ == 0) first_lost = p;
      }
    }
    if (lost > 0) {
      r.Add(name + ": " + Str(lost) + " pages neither in the tree nor free (first: " + Str(first_lost) + ")");
    }
  }
}

// Data slots on no free chain that no index references: a deleted record
// lost from the chain (its first four bytes are a link), or a live record in
// no index. Without keys no index could reference one.
void CheckUnreferenced(const BlockView& v, const std::vector<bool>& data_free,
                       const std::vector<bool>& data_referenced, IsamCheckReport& r) {
  if (v.keys.empty()) return;
  for (std::int32_t slot = 1; slot <= v.Readable; ++slot) {
    const auto s = static_cast<std::size_t>(slot);
    if (data_free[s] || data_referenced[s]) continue;
    // With NumRec 100, slot 7 holding -1 or 12 looks like a deleted record, whereas 0, 7 or 101
    // cannot be a link and makes it a live one.
    std::int32_t first4 = 0;
    if (!v.read_link(0, slot, first4)) {
      r.Add("data slot " + Str(slot) + " cannot be read");
      continue;
    }
    // A slot never links to itself: a deleted one holds the head it replaced.
    if (first4 == IsamNoLink || (first4 >= 1 && first4 <= v.NumRec && first4 != slot)) {
      if (r.slots_on_no_chain++ == 0) r.first_slot_on_no_chain = slot;
    } else if (r.records_in_no_index++ == 0) {
      r.first_record_in_no_index = slot;
    }
  }
}

// The order matters: CheckKeys needs the finished data_free to recognise references to deleted
// records, and CheckUnreferenced needs both bitmaps complete. Readable must not be negative, since
// it sizes them.
void CheckBlock(const BlockView& v, IsamCheckReport& r) {
  std::vector<bool> data_free(static_cast<std::size_t>(v.Readable) + 1, false);
  std::vector<bool> data_referenced(data_free.size(), false);
  WalkFreeChain("data", 0, v.FirstFree, v.NumberFree, v.Readable, v.NumRec, v, data_free, r);
  CheckKeys(v, data_free, data_referenced, r);
  CheckUnreferenced(v, data_free, data_referenced, r);
}

// --- Files on disk ----------------------------------------------------------

bool ReadAt(File& f, std::int64_t offset, void* buf, std::size_t n) {
  std::size_t got = 0;
  // A negative offset is refused before the cast, which would turn it into a huge position. A
  // short read counts as a failure, so callers never work on a partly filled buffer.
  return offset >= 0 && f.Seek(static_cast<std::uint64_t>(offset)) == platform::kDosOk &&
         f.Read(buf, n, got) == platform::kDosOk && got == n;
}

// Returns -1 when the size cannot be found, which callers must test before dividing or comparing.
std::int64_t SizeOf(File& f) {
  std::uint64_t s = 0;
  return f.Size(s) == platform::kDosOk ? static_cast<std::int64_t>(s) : -1;
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// Tells apart the two things that can follow byte 0, workstation flag sets or a journal. A dialog
// file that cannot be opened is no problem here, as a block may have none. The key lengths are
// needed because the length of a journal's page entry depends on its key.
void CheckDialogFile(const std::string& dia_name, const std::vector<KeyView>& keys, IsamCheckReport& r) {
  std::unique_ptr<File> dia;
  if (platform::CurrentFs().Open(dia_name, platform::kModeSharedRead, dia) != platform::kDosOk) return;
  const std::int64_t size = SizeOf(*dia);
  if (size <= 1) {
    if (size < 1) r.Add("dialog file is empty (it should hold at least byte 0)");
    return;
  }
  const int nk = static_cast<int>(keys.size());
  std::uint16_t word = 0;
  // The mark alone is not enough: the file must also have exactly the length of flag sets for no
  // workstations or for the maximum number.
  if (size >= 3 && ReadAt(*dia, 1, &word, 2) && word == IsamDiaFlagSetMark &&
      (size == IsamDiaFileLen(nk, 0) || size == IsamDiaFileLen(nk, MaxNrOfWorkStations))) {
    return;  // flag sets
  }
  // A journal: count its entries and see whether it could be applied.
  std::int64_t pos = 1;
  std::int64_t entries = 0;
  // Steps from entry to entry by computed lengths, as each entry starts with a two-byte type. One
  // wrong length would put all later entries out of step, so a malformed entry ends the check
  // without setting journal_entries.
  while (pos + 2 <= size) {
    std::uint16_t type = 0;
    if (!ReadAt(*dia, pos, &type, 2)) break;
    if (type == IsamDiaFlagSetMark) break;
    std::int64_t len = 0;
    if (type == IsamJournalInfoRec) {
      len = 34;
    } else if (type >= 1 && type <= PageSize) {
      std::uint16_t key = 0;
      if (!ReadAt(*dia, pos + 2, &key, 2) || key < 1 || key > nk) {
        r.Add("dialog file journal: page entry at offset " + Str(pos) + " names key " + Str(key));
        return;
      }
      // For a page entry the type word is also the item count: type 3 gives 14 bytes plus three
      // packed items of that key's length.
      len = 2 + 2 + 2 + type * IsamPackedItemLen(keys[key - 1].KeyLen) + 8;
    } else {
      r.Add("dialog file journal: entry type " + Str(type) + " at offset " + Str(pos) + " cannot be applied");
      return;
    }
    if (pos + len > size) {
      r.Add("dialog file journal: entry at offset " + Str(pos) + " runs past the end");
      return;
    }
    pos += len;
    ++entries;
  }
  if (entries > 0) {
    r.journal_entries = entries;
    r.Add("dialog file holds a save-mode journal of " + Str(entries) +
          " entries waiting to be applied (a writer did not finish)");
  }
}

}  // namespace

// Header values that the later arithmetic depends on end the check when they are out of range;
// others are reported and clamped so that the walk can go on. `unreadable` is set only when a
// name, file or record could not be used at all, not for bad contents.
IsamCheckReport IsamCheckFileBlock(std::string_view name) {
  IsamCheckReport r;
  const auto names = IsamSplitFileNames(name);
  if (!names) {
    r.unreadable = true;
    r.Add("file name too long");
    return r;
  }
  auto& fs = platform::CurrentFs();
  std::unique_ptr<File> dat;
  if (const int rc = fs.Open(names->DatName, platform::kModeSharedRead, dat); rc != platform::kDosOk) {
    r.unreadable = true;
    r.Add(names->DatName + ": cannot be opened (" + platform::FileErrorDetail(names->DatName, rc) + ")");
    return r;
  }
  IsamSmallInfoRec h{};
  if (!ReadAt(*dat, 0, &h, sizeof h)) {
    r.unreadable = true;
    r.Add(names->DatName + ": header cannot be read");
    return r;
  }
  // LenRec is the divisor for the slot count and the factor in each data offset below, so nothing
  // further can be computed from a bad one.
  if (h.LenRec < IsamMinRecLen) {
    r.Add("data header: LenRec " + Str(h.LenRec) + " is below " + Str(IsamMinRecLen));
    return r;
  }
  if (h.NrOfKeys < 0 || h.NrOfKeys > MaxNrOfKeys) {
    r.Add("data header: NrOfKeys " + Str(h.NrOfKeys) + " outside 0.." + Str(MaxNrOfKeys));
    return r;
  }
  if (h.Mark != 0) r.Add("data header: modification mark is set (the file block was not closed)");
  if (h.NumRec < 0) r.Add("data header: NumRec " + Str(h.NumRec) + " is negative");
  if (h.NumberFree < 0) r.Add("data header: NumberFree " + Str(h.NumberFree) + " is negative");
  {
    // At most 1 MiB of slot 0 is examined, so a damaged, enormous LenRec cannot force an
    // allocation of that size.
    std::vector<std::uint8_t> slot0(static_cast<std::size_t>(std::min<std::int32_t>(h.LenRec, 1 << 20)));
    if (ReadAt(*dat, 0, slot0.data(), slot0.size()) && !AllZero(slot0.data() + 21, slot0.size() - 21)) {
      r.Add("data header: bytes after the header in slot 0 are not zero");
    }
  }
  BlockView v;
  v.FirstFree = h.FirstFree;
  v.NumberFree = h.NumberFree;
  // A negative count, already reported above, becomes 0, because it serves as the upper limit of
  // the clamp and in the range checks.
  v.NumRec = std::max(h.NumRec, 0);
  const std::int64_t dat_size = SizeOf(*dat);
  // Slot 0 holds the header and is not a record. With LenRec 100 and a file of 550 bytes this
  // gives 5 - 1 = 4; if NumRec is 6, Readable becomes 4 and the shortfall is reported.
  const std::int64_t dat_slots = dat_size < 0 ? 0 : dat_size / h.LenRec - 1;
  v.Readable = static_cast<std::int32_t>(std::clamp<std::int64_t>(dat_slots, 0, v.NumRec));
  if (v.Readable < v.NumRec) {
    r.Add("data file holds " + Str(std::max<std::int64_t>(dat_slots, 0)) + " records but NumRec is " +
          Str(v.NumRec));
  }

  std::unique_ptr<File> ix;
  std::vector<std::int64_t> block_ofs;
  std::int64_t block_len = 0;
  if (h.NrOfKeys > 0) {
    if (const int rc = fs.Open(names->IxName, platform::kModeSharedRead, ix); rc != platform::kDosOk) {
      r.unreadable = true;
      r.Add(names->IxName + ": cannot be opened (" + platform::FileErrorDetail(names->IxName, rc) + ")");
      return r;
    }
    std::int32_t max_pages = 0;
    // The information records lie in block 0, each at the start of its key's slot, so a key's
    // offset is the sum of the LenRec values before it. With lengths 1184 and 1804 the offsets are
    // 0 and 1184, and block_len ends as 2988.
    for (int k = 1; k <= h.NrOfKeys; ++k) {
      IsamInfoRec info{};
      if (!ReadAt(*ix, block_len, &info, sizeof info)) {
        r.unreadable = true;
        r.Add("key " + Str(k) + ": information record cannot be read");
        return r;
      }
      // A length that fits no key length stops the check, since the offsets of all later keys
      // build on it.
      const int key_len = IsamKeyLenFromPageLen(info.LenRec);
      if (key_len <= 0) {
        r.Add("key " + Str(k) + ": LenRec " + Str(info.LenRec) +
              " is not 62 * KeyLen + 564 for KeyLen 1..35");
        return r;
      }
      KeyView kv;
      kv.FirstFree = info.FirstFree;
      kv.NumberFree = info.NumberFree;
      kv.NumRec = std::max(info.NumRec, 0);
      kv.RootRef = info.RootRef;
      kv.AllowDupKeys = info.ADK != 0;
      kv.KeysUsed = info.KeysUsed;
      kv.KeyLen = key_len;
      if (info.NumRec < 0) r.Add("key " + Str(k) + ": NumRec " + Str(info.NumRec) + " is negative");
      if (info.ADK > 1) r.Add("key " + Str(k) + ": ADK byte is " + Str(info.ADK));
      if (info.RootRef < 0 || info.RootRef > kv.NumRec) {
        r.Add("key " + Str(k) + ": RootRef " + Str(info.RootRef) + " outside 0.." + Str(kv.NumRec));
      }
      if (info.RootRef == 0 && info.KeysUsed != 0) {
        r.Add("key " + Str(k) + ": empty index with KeysUsed " + Str(info.KeysUsed));
      }
      // Page p of each key lies in block p, so the key with the most pages decides how long the
      // file must be. Keys with 3 and 7 pages need 7 blocks after block 0.
      max_pages = std::max(max_pages, kv.NumRec);
      block_ofs.push_back(block_len);
      block_len += info.LenRec;
      v.keys.push_back(kv);
    }
    // Block 0 beyond the information records is zero.
    std::vector<std::uint8_t> block0(static_cast<std::size_t>(block_len));
    if (ReadAt(*ix, 0, block0.data(), block0.size())) {
      for (int k = 0; k < h.NrOfKeys; ++k) {
        const auto ofs = static_cast<std::size_t>(block_ofs[k]);
        const std::size_t end =
            k + 1 < h.NrOfKeys ? static_cast<std::size_t>(block_ofs[k + 1]) : block0.size();
        if (!AllZero(block0.data() + ofs + sizeof(IsamInfoRec), end - ofs - sizeof(IsamInfoRec))) {
          r.Add("key " + Str(k + 1) + ": block 0 after the information record is not zero");
        }
      }
    }
    const std::int64_t ix_size = SizeOf(*ix);
    const std::int64_t blocks = ix_size < 0 ? 0 : ix_size / block_len - 1;
    if (blocks < max_pages) {
      r.Add("index file holds " + Str(std::max<std::int64_t>(blocks, 0)) + " blocks but keys use " +
            Str(max_pages));
    }
    // Done in a second pass because the block length, and with it the number of blocks, is known
    // only after the last key's record has been read.
    for (auto& kv : v.keys) {
      kv.Readable = static_cast<std::int32_t>(std::clamp<std::int64_t>(blocks, 0, kv.NumRec));
    }
  }

  File* ixp = ix.get();
  File* datp = dat.get();
  // Both callbacks refer to locals of this function, including v itself, so the view must not be
  // used after it returns.
  v.load_page = [&](int key, std::int32_t page, IsamPage& out) -> const char* {
    const KeyView& kv = v.keys[static_cast<std::size_t>(key - 1)];
    std::array<std::uint8_t, sizeof(IsamPage)> slot;
    const auto len = static_cast<std::size_t>(IsamPageLen(kv.KeyLen));
    // Only this key's part of the block is read. With a block length of 2988 and a key offset of
    // 1184, page 3 starts at 3 * 2988 + 1184 = 10148.
    if (!ReadAt(*ixp, page * block_len + block_ofs[static_cast<std::size_t>(key - 1)], slot.data(), len)) {
      return "cannot be read";
    }
    return IsamUnpackPage(std::span(slot.data(), len), kv.KeyLen, kv.NumRec, out);
  };
  v.read_link = [&](int ind, std::int32_t slot, std::int32_t& link) {
    // Widened before multiplying, because slot times LenRec can exceed 32 bits in a large data
    // file.
    if (ind == 0) return ReadAt(*datp, static_cast<std::int64_t>(slot) * h.LenRec, &link, 4);
    return ReadAt(*ixp, slot * block_len + block_ofs[static_cast<std::size_t>(ind - 1)], &link, 4);
  };
  CheckBlock(v, r);
  CheckDialogFile(names->DiaName, v.keys, r);
  return r;
}

// Takes the counts from the descriptors in memory and does not compare them with file sizes, so
// Readable equals NumRec and a slot past the end shows up as a failed read. Such failures are
// ordinary problems here: `unreadable` stays false. The dialog file is not examined.
IsamCheckReport CheckInvariants(const IsamFileBlock& fb) {
  IsamCheckReport r;
  BlockView v;
  const IsamDatIndDescr& d = fb.Descr[0];
  v.FirstFree = d.FirstFree;
  v.NumberFree = d.NumberFree;
  v.NumRec = d.NumRec;
  v.Readable = d.NumRec;
  for (int k = 1; k <= fb.NrOfKeys; ++k) {
    const IsamDatIndDescr& kd = fb.Descr[k];
    KeyView kv;
    kv.FirstFree = kd.FirstFree;
    kv.NumberFree = kd.NumberFree;
    kv.NumRec = kd.NumRec;
    kv.Readable = kd.NumRec;
    kv.RootRef = kd.RootRef;
    kv.AllowDupKeys = kd.AllowDupKeys;
    kv.KeysUsed = kd.NumKeys;
    kv.KeyLen = kd.KeyLen;
    v.keys.push_back(kv);
  }
  v.load_page = [&](int key, std::int32_t page, IsamPage& out) -> const char* {
    const IsamDatIndDescr& kd = fb.Descr[key];
    std::array<std::uint8_t, sizeof(IsamPage)> slot{};
    const auto len = static_cast<std::size_t>(kd.LenRec);
    // The newest version of a page wins: the page buffer first, then a dirty slot copy, then the
    // file. A clean slot copy is passed over and the file read instead.
    if (const IsamRingBufferRec* e = IsamPeekPage(fb, key, page)) {
      // Tested before packing, so IsamPackPage is not given a count above PageSize.
      if (e->Page.ItemsOnPage > PageSize) return "item count out of range";
      if (e->Packed) {
        std::memcpy(slot.data(), e->Packed, len);
      } else {
        // An unpacked page is packed only to be unpacked again below, so that it passes the same
        // IsamUnpackPage checks as a page from the file.
        IsamPackPage(e->Page, kd.KeyLen, slot);
      }
    } else if (const IsamSlotCopy* copy = IsamPeekSlot(fb, key, page); copy && copy->dirty) {
      std::memcpy(slot.data(), copy->bytes.get(), len);  // held for the commit point
    } else if (!ReadAt(*fb.IxF, fb.PageOffset(key, page), slot.data(), len)) {
      return "cannot be read";
    }
    return IsamUnpackPage(std::span(slot.data(), len), kd.KeyLen, kd.NumRec, out);
  };
  v.read_link = [&](int ind, std::int32_t slot, std::int32_t& link) {
    if (ind == 0) {
      // A data slot written in a save-mode transaction: its bytes wait.
      if (const auto it = fb.PendingData.find(slot); it != fb.PendingData.end()) {
        std::memcpy(&link, it->second.data(), 4);
        return true;
      }
    }
    File& f = ind == 0 ? *fb.DatF : *fb.IxF;
    const std::int64_t ofs = ind == 0 ? fb.RecOffset(slot) : fb.PageOffset(ind, slot);
    return ReadAt(f, ofs, &link, 4);
  };
  CheckBlock(v, r);
  return r;
}

}  // namespace qv
