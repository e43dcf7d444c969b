// Runs an operation sequence decoded from the input on a fresh file block and
// compares every result with an ordered model; after the sequence the tree
// must pass the consistency walker, and so must the closed files. A
// difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "platform/memory_file_system.h"

namespace {

using Entry = std::pair<std::string, std::int32_t>;
constexpr const char* kName = "C:\\F";

// One index key and its expected contents. The set orders entries by string, comparing bytes as
// unsigned, and then by ref, which is the order the tree has to reproduce.
struct Key {
  int len;
  bool dup;
  std::set<Entry> model;
  bool Has(const std::string& k) const {
    // INT32_MIN sorts before any other ref, so this lands on the first entry for k if there is
    // one.
    auto it = model.lower_bound({k, INT32_MIN});
    return it != model.end() && it->first == k;
  }
};

[[noreturn]] void Fail(const char* what, int key) {
  std::fprintf(stderr, "model mismatch: %s (key %d, IsamError %u)\n", what, key, qv::IsamError);
  std::abort();
}

struct Input {
  const std::uint8_t* p;
  std::size_t n;
  bool empty() const { return n == 0; }
  // Exhausted input reads as zeros, so an operation cut short by the end of the data still runs
  // with defined arguments.
  std::uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

// Walks each key from its start and compares strings, refs and order with the model. The walk must
// stop with kIsamNoLargerKey, otherwise a failed read could pass for the end of the key.
void Verify(qv::IsamFileBlockPtr fb, std::vector<Key>& keys) {
  using namespace qv;
  if (!CheckInvariants(*fb).consistent()) Fail("invariants", 0);
  for (int k = 1; k <= static_cast<int>(keys.size()); ++k) {
    std::vector<Entry> walk;
    BTClearKey(fb, k);
    std::string key;
    std::int32_t ref = 0;
    for (;;) {
      BTNextKey(fb, k, ref, key);
      if (!IsamOK) break;
      walk.emplace_back(key, ref);
    }
    if (IsamError != kIsamNoLargerKey) Fail("walk error", k);
    const auto& m = keys[static_cast<std::size_t>(k - 1)].model;
    if (walk != std::vector<Entry>(m.begin(), m.end())) Fail("walk", k);
    if (BTUsedKeys(fb, k) != static_cast<std::int32_t>(m.size())) Fail("used", k);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  platform::MemoryFileSystem fs;
  platform::ScopedFs use(fs);
  // The fuzzer runs many inputs in one process, so engine state from the previous one is cleared
  // before anything is opened.
  IsamResetEngine();
  BTInitIsam(NoNet, 0x40000000, 0);
  std::vector<Key> keys = {{3, true, {}}, {8, false, {}}};
  IsamIndDescr descr{};
  for (std::size_t i = 0; i < keys.size(); ++i)
    descr.Key[i] = {static_cast<std::uint8_t>(keys[i].len), keys[i].dup};
  BTCreateFileBlock(kName, 21, 2, descr);
  IsamFileBlockPtr fb = nullptr;
  BTOpenFileBlock(fb, kName, false, false, false, false);
  if (!fb) Fail("open", 0);
  std::vector<std::uint8_t> rec(21, 0);
  for (int i = 0; i < 16; ++i) {
    std::int32_t ref = 0;
    BTAddRec(fb, ref, rec);
  }

  Input in{data, size};
  while (!in.empty()) {
    // The low three bits choose the operation, bit 3 the key, and the high four bits thin out the
    // costly operations. For example, 0x0D is a find (5) on key 2.
    const std::uint8_t op = in.Byte();
    const int k = (op >> 3) & 1;
    Key& key = keys[static_cast<std::size_t>(k)];
    const int knr = k + 1;
    // Lengths run from 0 to key.len, so empty keys occur too: a byte of 5 gives length 1 for the
    // three-character key.
    std::string s(static_cast<std::size_t>(in.Byte() % (key.len + 1)), '\0');
    for (char& c : s) c = static_cast<char>(in.Byte() & 0x87);  // few letters, both halves
    const std::int32_t ref = 1 + (in.Byte() & 15);
    switch (op & 7) {
      case 0:
      case 1:
      case 2: {
        // A key with duplicates refuses only a repeated string and ref pair, while a unique key
        // refuses a repeated string whatever its ref.
        const bool exists = key.dup ? key.model.count({s, ref}) > 0 : key.Has(s);
        BTAddKey(fb, knr, ref, s);
        if (exists ? IsamError != kIsamDuplicateKey : !IsamOK) Fail("add", knr);
        if (!exists) key.model.insert({s, ref});
        break;
      }
      case 3:
      case 4: {
        // For the unique key the ref plays no part in the match, so a delete must succeed even
        // when the drawn ref differs from the stored one.
        auto it = key.dup ? key.model.find({s, ref}) : key.model.lower_bound({s, INT32_MIN});
        const bool exists = it != key.model.end() && it->first == s;
        BTDeleteKey(fb, knr, ref, s);
        if (exists ? !IsamOK : IsamError != kIsamDeleteKeyNotFound) Fail("delete", knr);
        if (exists) key.model.erase(it);
        break;
      }
      case 5: {
        std::int32_t got = 0;
        BTFindKey(fb, knr, got, s);
        auto it = key.model.lower_bound({s, INT32_MIN});
        const bool exists = it != key.model.end() && it->first == s;
        // Among duplicates, the find must return the lowest ref.
        if (exists ? (!IsamOK || got != it->second) : IsamError != kIsamNoMatchingKey) Fail("find", knr);
        std::string probe = s;
        BTSearchKey(fb, knr, got, probe);
        // A search may land on a later key, and fails only when nothing is at or after s.
        if (it == key.model.end() ? IsamError != kIsamNoKeyFound
                                  : (!IsamOK || probe != it->first || got != it->second)) {
          Fail("search", knr);
        }
        break;
      }
      case 6:
        // A full verification costs a walk of everything: only now and then.
        if ((op >> 4) == 0) Verify(fb, keys);
        break;
      default:
        if ((op >> 4) != 0) break;
        // The model is kept across the reopen, so later operations also test that the entries
        // survived in the files.
        BTCloseFileBlock(fb);
        if (!IsamOK || !IsamCheckFileBlock(kName).consistent()) Fail("close", 0);
        BTOpenFileBlock(fb, kName, false, false, false, false);
        if (!fb) Fail("reopen", 0);
        break;
    }
  }
  Verify(fb, keys);
  BTCloseFileBlock(fb);
  if (!IsamCheckFileBlock(kName).consistent()) Fail("closed files", 0);
  IsamResetEngine();
  return 0;
}
