// Berkeley DB's B-tree as a benchmark store: no environment, no
// transactions, the cache budget as its cache, its cache written back to the
// files at commit (without fsync).
#include <db.h>

#include <cstring>

#include "isam_bench_stores.h"

namespace bench {

namespace {

// Any nonzero code ends the program through Die. Find and Walk test the code themselves, because
// there it can simply mean a missing key or the end of the tree.
void Check(int rc, const char* what) {
  if (rc != 0) Die(std::string("bdb ") + what + ": " + db_strerror(rc));
}

// The struct is zeroed first because Berkeley DB reads its flags and length fields. It borrows
// `data` without copying, so the buffer has to outlive the call it is passed to.
DBT Dbt(const void* data, std::size_t size) {
  DBT d;
  std::memset(&d, 0, sizeof d);
  d.data = const_cast<void*>(data);
  d.size = static_cast<u_int32_t>(size);
  return d;
}

// Berkeley DB's sync writes its cache back and then makes the file durable;
// the others make nothing durable, so neither does it here.
int NoFsync(int) { return 0; }

// The static initializer replaces fsync once per process, before the first handle exists. With no
// environment each handle has a cache of its own, and its size must be set before open. The size
// goes in as plain bytes (the gigabytes argument is 0), so it has to fit 32 bits.
DB* OpenBtree(const std::filesystem::path& file, std::size_t cache) {
  static const bool no_fsync = db_env_set_func_fsync(NoFsync) == 0;
  if (!no_fsync) Die("bdb: cannot replace fsync");
  DB* db = nullptr;
  Check(db_create(&db, nullptr, 0), "create");
  Check(db->set_cachesize(db, 0, static_cast<u_int32_t>(cache), 1), "cache");
  Check(db->open(db, nullptr, file.c_str(), nullptr, DB_BTREE, DB_CREATE, 0664), "open");
  return db;
}

class BdbKeyStore : public KeyStore {
 public:
  std::string Name() const override { return "bdb"; }
  void Create(const std::filesystem::path& dir) override { db_ = OpenBtree(dir / "keys.db", Config().cache_bytes); }
  void Insert(std::string_view key, std::int32_t ref) override {
    DBT k = Dbt(key.data(), key.size());
    DBT v = Dbt(&ref, sizeof ref);
    // With DB_NOOVERWRITE a key that is already there gives an error code, and Check ends the run;
    // the keys must be distinct.
    Check(db_->put(db_, nullptr, &k, &v, DB_NOOVERWRITE), "put");
  }
  void Erase(std::string_view key) override {
    DBT k = Dbt(key.data(), key.size());
    Check(db_->del(db_, nullptr, &k, 0), "del");
  }
  // The handle stays open, so the lookups after a commit can still use the pages in its cache.
  void Commit() override { Check(db_->sync(db_, 0), "sync"); }
  bool Find(std::string_view key, std::int32_t& ref) override {
    DBT k = Dbt(key.data(), key.size());
    DBT v = Dbt(&ref, sizeof ref);
    // The library copies the value straight into `ref`; `ulen` limits it to those four bytes. Any
    // failure, not just a missing key, comes back as false.
    v.ulen = sizeof ref;
    v.flags = DB_DBT_USERMEM;
    return db_->get(db_, nullptr, &k, &v, 0) == 0;
  }
  std::size_t Walk() override {
    DBC* c = nullptr;
    Check(db_->cursor(db_, nullptr, &c, 0), "cursor");
    DBT k = Dbt(nullptr, 0);
    DBT v = Dbt(nullptr, 0);
    // Only entries with a key and a four-byte value are counted, so a damaged entry makes the walk
    // come out short, which the caller checks against the number of keys.
    std::size_t n = 0;
    while (c->get(c, &k, &v, DB_NEXT) == 0) n += k.size > 0 && v.size == 4;
    c->close(c);
    return n;
  }
  void Close() override {
    if (db_) db_->close(db_, 0);
    db_ = nullptr;
  }

 private:
  DB* db_ = nullptr;
};

class BdbUserStore : public UserStore {
 public:
  std::string Name() const override { return "bdb"; }
  void Create(const std::filesystem::path& dir) override {
    // One budget for the seven files together.
    const std::size_t cache = Config().cache_bytes / (kUserKeys + 1);
    rec_ = OpenBtree(dir / "rec.db", cache);
    for (int k = 0; k < kUserKeys; ++k) keys_[k] = OpenBtree(dir / ("k" + std::to_string(k + 1) + ".db"), cache);
  }
  void Add(std::int32_t ref, const UserKeys& keys, const std::vector<std::uint8_t>& rec) override {
    PutRec(ref, rec);
    for (int k = 0; k < kUserKeys; ++k) PutKey(k, ref, keys[k]);
  }
  // All old entries go before any new one is put, so a key that stays the same does not collide
  // with itself under DB_NOOVERWRITE. The arguments must be the keys as stored: deleting an entry
  // that is not there ends the run.
  void Update(std::int32_t ref, const UserKeys& old_keys, const UserKeys& new_keys,
              const std::vector<std::uint8_t>& rec) override {
    for (int k = 0; k < kUserKeys; ++k) {
      const std::string e = Entry(k, ref, old_keys[k]);
      DBT key = Dbt(e.data(), e.size());
      Check(keys_[k]->del(keys_[k], nullptr, &key, 0), "del");
    }
    PutRec(ref, rec);
    for (int k = 0; k < kUserKeys; ++k) PutKey(k, ref, new_keys[k]);
  }
  void Commit() override {
    // The seven trees are independent files, so each needs its own sync.
    Check(rec_->sync(rec_, 0), "sync");
    for (DB* db : keys_) Check(db->sync(db, 0), "sync");
  }
  void Close() override {
    if (rec_) rec_->close(rec_, 0);
    for (DB*& db : keys_) {
      if (db) db->close(db, 0);
      db = nullptr;
    }
    rec_ = nullptr;
  }

 private:
  // The trees hold one value per key, so a key that may repeat gets the record number appended:
  // users 7 and 9 with the same name make two distinct entries, and Update can delete exactly one
  // of them. Unique keys are stored as they are.
  static std::string Entry(int k, std::int32_t ref, const std::string& key) {
    return kUserKeyDup[k] ? key + RefSuffix(ref) : key;
  }
  // Without flags a put replaces an existing value, so the same call serves Add and Update. `id`
  // is a named string because the DBT points into it during the put.
  void PutRec(std::int32_t ref, const std::vector<std::uint8_t>& rec) {
    const std::string id = RefSuffix(ref);
    DBT k = Dbt(id.data(), id.size());
    DBT v = Dbt(rec.data(), rec.size());
    Check(rec_->put(rec_, nullptr, &k, &v, 0), "put rec");
  }
  void PutKey(int k, std::int32_t ref, const std::string& key) {
    const std::string e = Entry(k, ref, key);
    DBT kv = Dbt(e.data(), e.size());
    DBT v = Dbt(&ref, sizeof ref);
    Check(keys_[k]->put(keys_[k], nullptr, &kv, &v, DB_NOOVERWRITE), "put key");
  }
  DB* rec_ = nullptr;
  std::array<DB*, kUserKeys> keys_{};
};

}  // namespace

std::unique_ptr<KeyStore> MakeBdbKeyStore() { return std::make_unique<BdbKeyStore>(); }
std::unique_ptr<UserStore> MakeBdbUserStore() { return std::make_unique<BdbUserStore>(); }

}  // namespace bench
