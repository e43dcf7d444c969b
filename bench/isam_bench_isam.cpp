// The ISAM engine as a benchmark store (real files, no network).
#include "data/isam/isam.h"

#include <cstring>

#include "isam_bench_stores.h"

namespace bench {

namespace {

// The engine reports through globals, so this must run straight after the call it checks, before
// another call overwrites IsamOK. A failure ends the whole program through Die.
void Ok(const char* what) {
  if (!qv::IsamOK) Die(std::string("isam ") + what + ": " + std::to_string(qv::IsamError));
}

// The engine's own memory for pages (copies of page slots, and the changed
// pages it holds for the commit) gets the cache budget; `copies` false turns
// the copies off.
void Start(bool copies) {
  // The engine is initialized once per process and shared by every store, while the two settings
  // below are engine-wide and set again on each Create, because runs with and without copies
  // alternate.
  if (!qv::IsamEngine().Initialized) qv::BTInitIsam(qv::NoNet, 0x40000000, 0);
  qv::IsamEngine().SlotCache.Enabled = copies;
  qv::IsamEngine().SlotCache.BudgetBytes = Config().cache_bytes;
}

class IsamKeyStore : public KeyStore {
 public:
  explicit IsamKeyStore(bool copies) : copies_(copies) {}
  std::string Name() const override { return copies_ ? "isam" : "isam-nocopy"; }
  void Create(const std::filesystem::path& dir) override {
    Start(copies_);
    name_ = (dir / "KEYS").string();
    qv::IsamIndDescr d{};
    // 30 is the longest key the benchmark generates; false allows no duplicates.
    d.Key[0] = {30, false};
    qv::BTCreateFileBlock(name_, 21, 1, d);
    Ok("create");
    qv::BTOpenFileBlock(fb_, name_, false, false, false, false);
    Ok("open");
  }
  void Insert(std::string_view key, std::int32_t ref) override {
    qv::BTAddKey(fb_, 1, ref, key);
    Ok("add");
  }
  void Erase(std::string_view key) override {
    // Without duplicates the key alone picks the entry, so 0 stands in for the record number that
    // the interface does not pass.
    qv::BTDeleteKey(fb_, 1, 0, key);
    Ok("delete");
  }
  void Commit() override {
    // Closing writes the buffered pages and the headers back.
    qv::BTCloseFileBlock(fb_);
    Ok("close");
    // The caller goes on using the store after a commit, so the file has to be open again.
    qv::BTOpenFileBlock(fb_, name_, false, false, false, false);
    Ok("open");
  }
  bool Find(std::string_view key, std::int32_t& ref) override {
    // Not checked with Ok, since a miss is a valid answer: after the deletes RunKeys expects false
    // here.
    qv::BTFindKey(fb_, 1, ref, key);
    return qv::IsamOK;
  }
  // Keys in place, as LMDB hands them out.
  std::size_t Walk() override {
    qv::BTClearKey(fb_, 1);
    std::size_t n = 0;
    std::int32_t ref = 0;
    std::string_view key;
    for (;;) {
      qv::BTNextKeyInPlace(fb_, 1, ref, key);
      // The end of the index and an error both stop the loop; RunKeys notices a short count.
      if (!qv::IsamOK) break;
      // Testing key and ref makes the walk use both; record numbers start at 1, so every good
      // entry counts.
      n += !key.empty() && ref > 0;
    }
    return n;
  }
  void Close() override {
    if (fb_) qv::BTCloseFileBlock(fb_);
  }

 private:
  bool copies_;
  std::string name_;
  qv::IsamFileBlockPtr fb_ = nullptr;
};

class IsamUserStore : public UserStore {
 public:
  explicit IsamUserStore(bool copies) : copies_(copies) {}
  std::string Name() const override { return copies_ ? "isam" : "isam-nocopy"; }
  void Create(const std::filesystem::path& dir) override {
    Start(copies_);
    name_ = (dir / "USERS").string();
    qv::IsamIndDescr d{};
    // Descriptor slots count from 0 but key numbers in the calls from 1, so slot k is key k + 1.
    for (int k = 0; k < kUserKeys; ++k)
      d.Key[k] = {static_cast<std::uint8_t>(kUserKeyLen[k]), kUserKeyDup[k]};
    qv::BTCreateFileBlock(name_, kUserRecLen, kUserKeys, d);
    Ok("create");
    qv::BTOpenFileBlock(fb_, name_, false, false, false, false);
    Ok("open");
  }
  void Add(std::int32_t ref, const UserKeys& keys, const std::vector<std::uint8_t>& rec) override {
    std::int32_t got = 0;
    qv::BTAddRec(fb_, got, rec);
    Ok("addrec");
    // The engine assigns the number itself. RunUsers adds 1, 2, 3 and so on to a fresh file, and
    // the keys below are filed under ref, so the two must agree.
    if (got != ref) Die("isam: unexpected record number");
    for (int k = 0; k < kUserKeys; ++k) {
      qv::BTAddKey(fb_, k + 1, ref, keys[k]);
      Ok("add");
    }
  }
  void Update(std::int32_t ref, const UserKeys& old_keys, const UserKeys& new_keys,
              const std::vector<std::uint8_t>& rec) override {
    // Some user keys repeat across records, so ref tells which entry to remove.
    for (int k = 0; k < kUserKeys; ++k) {
      qv::BTDeleteKey(fb_, k + 1, ref, old_keys[k]);
      Ok("delete");
    }
    qv::BTPutRec(fb_, ref, rec, false);
    Ok("put");
    for (int k = 0; k < kUserKeys; ++k) {
      qv::BTAddKey(fb_, k + 1, ref, new_keys[k]);
      Ok("add");
    }
  }
  void Commit() override {
    qv::BTCloseFileBlock(fb_);
    Ok("close");
    qv::BTOpenFileBlock(fb_, name_, false, false, false, false);
    Ok("open");
  }
  void Close() override {
    if (fb_) qv::BTCloseFileBlock(fb_);
  }

 private:
  bool copies_;
  std::string name_;
  qv::IsamFileBlockPtr fb_ = nullptr;
};

}  // namespace

std::unique_ptr<KeyStore> MakeIsamKeyStore() { return std::make_unique<IsamKeyStore>(true); }
std::unique_ptr<KeyStore> MakeIsamNoCopyKeyStore() { return std::make_unique<IsamKeyStore>(false); }
std::unique_ptr<UserStore> MakeIsamUserStore() { return std::make_unique<IsamUserStore>(true); }
std::unique_ptr<UserStore> MakeIsamNoCopyUserStore() { return std::make_unique<IsamUserStore>(false); }

}  // namespace bench
