// Bottom-up loading of a new file block; see isam_bulk_load.h.
//
// A level of a tree is a sequence of items, each with the page to its right
// (0 in the leaves), and the page left of the first one. It is cut into
// pages of 62 items with one item between two pages going up as their
// separator; the last two pages share what is left, so both hold at least
// 31 (the rest is 62..124 items: see PagesOfLevel). The separators, each
// with the page after it, form the level above, whose leftmost page is the
// level's first page. A level of at most 62 items is the root.
//
// The index file is built whole in memory (block 0 with the information
// records, then one block per page number, each key's slot at its offset)
// and written in one go; so is the data file. Order of the writes: the data
// file with the modification mark set, the index file, then the mark
// cleared, so that a block cut short by a crash is refused at opening.
#include "data/isam/isam_bulk_load.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "data/isam/isam_engine.h"
#include "data/isam/isam_io.h"
#include "data/isam/isam_keys.h"
#include "data/isam/isam_names.h"

namespace qv {
namespace {

constexpr std::uint64_t kProgressEvery = 4096;

// Pages on a level of n >= 63 items: as few as hold them with one separator
// between two pages. With m pages, n - (m - 1) items stay on the level, and
// n + 1 <= 63 * m < n + 64 leaves 62 * (m - 1) .. 62 * m of them: the last
// two pages share 62..124 after m - 2 full ones.
std::int64_t PagesOfLevel(std::int64_t n) { return (n + 1 + PageSize) / (PageSize + 1); }

// Items of page j (0-based) of a level of n items in m pages.
int ItemsOnPage(std::int64_t n, std::int64_t m, std::int64_t j) {
  if (j < m - 2) return PageSize;
  const std::int64_t rest = n - (m - 1) - PageSize * (m - 2);
  return static_cast<int>(j == m - 2 ? rest / 2 : rest - rest / 2);
}

// Pages a tree of n entries takes, and its height.
std::int64_t PagesOfTree(std::int64_t n, int& height) {
  height = 0;
  std::int64_t pages = 0;
  while (n > 0) {
    ++height;
    if (n <= PageSize) return pages + 1;
    const std::int64_t m = PagesOfLevel(n);
    pages += m;
    n = m - 1;
  }
  return pages;
}

struct LevelItem {
  std::uint32_t entry;       // index into the key's entries
  std::int32_t right_child;  // page of the keys after this item; 0 in a leaf
};

struct KeyPlan {
  int key_len = 0;
  bool dups = false;
  std::int64_t block_ofs = 0;
  std::int32_t pages = 0;
  std::int32_t root = 0;
};

std::string_view Cut(std::string_view key) {
  return key.substr(0, std::min<std::size_t>(key.size(), MaxKeyLen));
}

// Checks the entries of one key: lengths, references and order.
bool CheckEntries(std::span<const IsamBulkKeyEntry> entries, const KeyPlan& kp, std::int32_t num_rec) {
  std::string_view prev_key;
  std::int32_t prev_ref = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view key = Cut(entries[i].Key);
    const std::int32_t ref = entries[i].Ref;
    if (static_cast<int>(key.size()) > kp.key_len) return IsamFail(kIsamKeyTooLong);
    if (ref < 1 || ref > num_rec) return IsamFail(kIsamRecordOutOfRange);
    if (i > 0) {
      const int c = IsamCompKeys(prev_key, prev_ref, key, ref, kp.dups);
      if (c == 0) return IsamFail(kIsamDuplicateKey);
      if (c > 0) return IsamFail(kIsamInconsistent);
    }
    prev_key = key;
    prev_ref = ref;
  }
  return true;
}

class TreeBuilder {
 public:
  TreeBuilder(std::uint8_t* image, std::int64_t block_len, const KeyPlan& kp,
              std::span<const IsamBulkKeyEntry> entries)
      : image_(image),
        block_len_(block_len),
        kp_(kp),
        entries_(entries),
        item_len_(static_cast<std::size_t>(IsamPackedItemLen(kp.key_len))) {}

  // Writes every page into the image; returns the root (0: no entries).
  // `placed` is told the leaf entries as they go into their pages.
  std::int32_t Build(const std::function<void(std::uint64_t)>& placed) {
    std::vector<LevelItem> level(entries_.size());
    for (std::size_t i = 0; i < level.size(); ++i) level[i] = {static_cast<std::uint32_t>(i), 0};
    std::int32_t leftmost = 0;
    std::vector<LevelItem> above;
    bool leaves = true;
    while (!level.empty()) {
      const auto n = static_cast<std::int64_t>(level.size());
      if (n <= PageSize) {
        const std::int32_t root = PutPage(level.data(), static_cast<int>(n), leftmost);
        if (leaves && placed) placed(level.size());
        return root;
      }
      const std::int64_t m = PagesOfLevel(n);
      above.clear();
      above.reserve(static_cast<std::size_t>(m - 1));
      std::size_t pos = 0;
      std::int32_t first = 0;
      for (std::int64_t j = 0; j < m; ++j) {
        const int count = ItemsOnPage(n, m, j);
        const std::int32_t left = j == 0 ? leftmost : level[pos - 1].right_child;
        const std::int32_t page = PutPage(level.data() + pos, count, left);
        if (j == 0) first = page;
        pos += static_cast<std::size_t>(count);
        if (j + 1 < m) {
          // The separator goes up; the page after it is the next one built.
          above.push_back({level[pos].entry, page + 1});
          ++pos;
        }
        if (leaves && placed && (j % 64 == 63 || j + 1 == m)) placed(pos);
      }
      leaves = false;
      leftmost = first;
      level.swap(above);
    }
    return 0;
  }

 private:
  std::int32_t PutPage(const LevelItem* items, int count, std::int32_t left) {
    const std::int32_t page = ++next_page_;
    std::uint8_t* p = image_ + page * block_len_ + kp_.block_ofs;
    const auto items_on_page = static_cast<std::uint16_t>(count);
    std::memcpy(p + offsetof(IsamPage, ItemsOnPage), &items_on_page, sizeof items_on_page);
    std::memcpy(p + offsetof(IsamPage, BckwPageRef), &left, sizeof left);
    p += IsamPageHeaderLen;
    for (int i = 0; i < count; ++i, p += item_len_) {
      const IsamBulkKeyEntry& e = entries_[items[i].entry];
      const std::string_view key = Cut(e.Key);
      // An item as the format lays it out (IsamItem, packed to the key's
      // length); the rest of the key stays zero.
      std::memcpy(p + offsetof(IsamItem, DataRef), &e.Ref, sizeof e.Ref);
      std::memcpy(p + offsetof(IsamItem, PageRef), &items[i].right_child, sizeof items[i].right_child);
      p[IsamItemHeaderLen] = static_cast<std::uint8_t>(key.size());
      std::memcpy(p + IsamItemHeaderLen + 1, key.data(), key.size());
    }
    return page;
  }

  std::uint8_t* image_;
  std::int64_t block_len_;
  const KeyPlan& kp_;
  std::span<const IsamBulkKeyEntry> entries_;
  std::size_t item_len_;
  std::int32_t next_page_ = 0;
};

bool WriteFile(std::string_view name, std::int64_t offset, const void* bytes, std::size_t n,
               std::unique_ptr<platform::File>& f) {
  if (!f && !IsamCreateFile(name, f)) return false;
  return IsamWriteAt(*f, offset, bytes, n);
}

}  // namespace

bool IsamBulkLoadFileBlock(std::string_view name, std::int32_t DatSLen, int NumberOfKeys,
                           const IsamIndDescr& IndexDescr, std::span<const std::uint8_t> records,
                           std::span<const std::span<const IsamBulkKeyEntry>> keys,
                           const IsamBulkProgress& progress) {
  IsamClearStatus();
  if (DatSLen < IsamMinRecLen) return IsamFail(kIsamBadRecordLength);
  if (NumberOfKeys < 0 || NumberOfKeys > MaxNrOfKeys || keys.size() != static_cast<std::size_t>(NumberOfKeys))
    return IsamFail(kIsamBadNumberOfKeys);
  if (records.size() % static_cast<std::size_t>(DatSLen) != 0) return IsamFail(kIsamBadRecordLength);
  const std::size_t rec_count = records.size() / static_cast<std::size_t>(DatSLen);
  if (rec_count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 1))
    return IsamFail(kIsamRecordOutOfRange);
  const auto num_rec = static_cast<std::int32_t>(rec_count);
  const auto names = IsamSplitFileNames(name);
  if (!names) return IsamFail(kIsamInvalidPath);

  // Every definition and every entry is checked before any file is touched.
  std::vector<KeyPlan> plans(static_cast<std::size_t>(NumberOfKeys));
  std::int64_t block_len = 0;
  std::int32_t max_pages = 0;
  std::uint64_t total = rec_count;
  for (int k = 0; k < NumberOfKeys; ++k) {
    KeyPlan& kp = plans[static_cast<std::size_t>(k)];
    kp.key_len = IndexDescr.Key[k].KeyL;
    if (kp.key_len < 1 || kp.key_len > MaxKeyLen) return IsamFail(kIsamCreateKeyTooLong);
    kp.dups = IndexDescr.Key[k].AllowDupK;
    kp.block_ofs = block_len;
    block_len += IsamPageLen(kp.key_len);
    const std::span<const IsamBulkKeyEntry> entries = keys[static_cast<std::size_t>(k)];
    if (!CheckEntries(entries, kp, num_rec)) return false;
    int height = 0;
    const std::int64_t pages = PagesOfTree(static_cast<std::int64_t>(entries.size()), height);
    if (height > MaxHeight || pages > std::numeric_limits<std::int32_t>::max() - 1)
      return IsamFail(kIsamInconsistent);
    kp.pages = static_cast<std::int32_t>(pages);
    max_pages = std::max(max_pages, kp.pages);
    total += entries.size();
  }

  std::uint64_t done = 0;
  auto step = [&](std::uint64_t n) {
    if (n == 0) return;
    const std::uint64_t before = done;
    done += n;
    if (progress && (done / kProgressEvery != before / kProgressEvery || done == total))
      progress(done, total);
  };

  // The index file in memory: block 0, then page p of key k at
  // p * block_len + its offset; slots past a key's last page stay zero.
  // Zeroed by calloc: the slots no page is put into (a key with fewer pages
  // than the others, the bytes after a page's items) are never touched, so
  // the memory behind them is never really allocated.
  const std::size_t ix_size =
      NumberOfKeys > 0 ? static_cast<std::size_t>((static_cast<std::int64_t>(max_pages) + 1) * block_len) : 0;
  const std::unique_ptr<std::uint8_t, decltype(&std::free)> ix_bytes(
      static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(ix_size, 1), 1)), &std::free);
  if (!ix_bytes) throw std::bad_alloc();  // as the vectors here would
  const std::span<std::uint8_t> ix(ix_bytes.get(), ix_size);
  if (NumberOfKeys > 0) {
    for (int k = 0; k < NumberOfKeys; ++k) {
      KeyPlan& kp = plans[static_cast<std::size_t>(k)];
      const std::span<const IsamBulkKeyEntry> entries = keys[static_cast<std::size_t>(k)];
      std::uint64_t placed_before = 0;
      TreeBuilder builder(ix.data(), block_len, kp, entries);
      kp.root = builder.Build([&](std::uint64_t placed) {
        step(placed - placed_before);
        placed_before = placed;
      });
      // Entries that went up as separators count once the key is done.
      step(entries.size() - placed_before);
      IsamInfoRec r{};
      r.FirstFree = IsamNoLink;
      r.NumberFree = 0;
      r.NumRec = kp.pages;
      r.LenRec = IsamPageLen(kp.key_len);
      r.RootRef = kp.root;
      r.ADK = kp.dups ? 1 : 0;
      r.DummyFill = 0;
      r.KeysUsed = static_cast<std::int32_t>(entries.size());
      std::memcpy(ix.data() + kp.block_ofs, &r, sizeof r);
    }
  }

  IsamDeleteFile(names->IxName);
  IsamDeleteFile(names->DiaName);
  IsamDeleteFile(names->DatName);
  std::unique_ptr<platform::File> dat, ixf;
  auto fail = [&] {
    const std::uint16_t code = IsamError;
    dat.reset();
    ixf.reset();
    IsamDeleteFile(names->IxName);
    IsamDeleteFile(names->DatName);
    return IsamFail(code);
  };

  std::vector<std::uint8_t> slot0(static_cast<std::size_t>(DatSLen), 0);
  IsamSmallInfoRec h{};
  h.FirstFree = IsamNoLink;
  h.NumberFree = 0;
  h.NumRec = num_rec;
  h.LenRec = DatSLen;
  h.NrOfKeys = NumberOfKeys;
  h.Mark = 1;
  std::memcpy(slot0.data(), &h, sizeof h);
  if (!WriteFile(names->DatName, 0, slot0.data(), slot0.size(), dat)) return fail();
  if (!records.empty() && !WriteFile(names->DatName, DatSLen, records.data(), records.size(), dat))
    return fail();
  if (NumberOfKeys > 0 && !WriteFile(names->IxName, 0, ix.data(), ix.size(), ixf)) return fail();
  const std::uint8_t clear = 0;
  if (!IsamWriteAt(*dat, static_cast<std::int64_t>(IsamMarkOffset), &clear, 1)) return fail();
  step(rec_count);
  IsamClearStatus();
  return true;
}

}  // namespace qv
