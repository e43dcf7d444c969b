// LMDB as a benchmark store: one write transaction per batch, no sync;
// reads in a read-only transaction.
#include <lmdb.h>

#include <cstring>

#include "isam_bench_stores.h"

namespace bench {

namespace {

// Used where a failure must end the run. Find and the cursor loop in Walk compare the code
// themselves, since a missing key or the last entry is expected there.
void Check(int rc, const char* what) {
  if (rc != MDB_SUCCESS) Die(std::string("lmdb ") + what + ": " + mdb_strerror(rc));
}

// The value points into the string without copying it, so the string must live until the LMDB call
// returns.
MDB_val Val(std::string_view s) { return {s.size(), const_cast<char*>(s.data())}; }

// Holds the environment and at most one open transaction, through which all reads and writes go.
// Starting a transaction ends the one before it, so a store commits its writes just by beginning
// the next transaction.
class Env {
 public:
  void Open(const std::filesystem::path& dir, int dbs) {
    Check(mdb_env_create(&env_), "create");
    // The map size, 2 GiB here, is the upper limit of the database; a put beyond it fails and ends
    // the run. It and the number of named databases are set before the environment is opened.
    Check(mdb_env_set_mapsize(env_, std::size_t{1} << 31), "mapsize");
    Check(mdb_env_set_maxdbs(env_, static_cast<MDB_dbi>(dbs)), "maxdbs");
    Check(mdb_env_open(env_, dir.c_str(), MDB_NOSYNC | MDB_NOMETASYNC, 0664), "open");
    // Dbi creates the named databases inside a transaction, so a write transaction has to be open
    // when Open returns.
    BeginWrite();
  }
  MDB_dbi Dbi(const char* name) {
    MDB_dbi dbi = 0;
    Check(mdb_dbi_open(txn_, name, MDB_CREATE, &dbi), "dbi");
    return dbi;
  }
  void BeginWrite() {
    // LMDB allows one writer at a time; beginning a second one on this thread while the first is
    // open would block forever.
    End();
    Check(mdb_txn_begin(env_, nullptr, 0, &txn_), "begin");
    writing_ = true;
  }
  void BeginRead() {
    End();
    Check(mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn_), "begin read");
    writing_ = false;
  }
  // Writes are committed. A read transaction has nothing to store, and aborting it releases its
  // snapshot. Without an open transaction this does nothing.
  void End() {
    if (!txn_) return;
    if (writing_) {
      Check(mdb_txn_commit(txn_), "commit");
    } else {
      mdb_txn_abort(txn_);
    }
    txn_ = nullptr;
  }
  // The transaction must end before the environment closes; writes still pending are committed by
  // it.
  void Close() {
    End();
    if (env_) mdb_env_close(env_);
    env_ = nullptr;
  }
  MDB_txn* txn() { return txn_; }
  bool writing() const { return writing_; }

 private:
  MDB_env* env_ = nullptr;
  MDB_txn* txn_ = nullptr;
  bool writing_ = false;
};

class LmdbKeyStore : public KeyStore {
 public:
  std::string Name() const override { return "lmdb"; }
  void Create(const std::filesystem::path& dir) override {
    env_.Open(dir, 1);
    dbi_ = env_.Dbi("keys");
  }
  void Insert(std::string_view key, std::int32_t ref) override {
    Write();
    MDB_val k = Val(key);
    MDB_val v{sizeof ref, &ref};
    Check(mdb_put(env_.txn(), dbi_, &k, &v, MDB_NOOVERWRITE), "put");
  }
  void Erase(std::string_view key) override {
    Write();
    MDB_val k = Val(key);
    Check(mdb_del(env_.txn(), dbi_, &k, nullptr), "del");
  }
  // Beginning the read transaction commits the open write transaction, and the lookups and walks
  // that follow run on that snapshot.
  void Commit() override { env_.BeginRead(); }
  bool Find(std::string_view key, std::int32_t& ref) override {
    MDB_val k = Val(key);
    MDB_val v;
    if (mdb_get(env_.txn(), dbi_, &k, &v) != MDB_SUCCESS) return false;
    // LMDB returns a pointer into its memory map, valid only during the transaction and not
    // necessarily aligned for an integer, so the bytes are copied out.
    std::memcpy(&ref, v.mv_data, sizeof ref);
    return true;
  }
  std::size_t Walk() override {
    MDB_cursor* c = nullptr;
    Check(mdb_cursor_open(env_.txn(), dbi_, &c), "cursor");
    MDB_val k;
    MDB_val v;
    std::size_t n = 0;
    for (int rc = mdb_cursor_get(c, &k, &v, MDB_FIRST); rc == MDB_SUCCESS;
         rc = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
      n += k.mv_size > 0 && v.mv_size == 4;
    }
    mdb_cursor_close(c);
    return n;
  }
  void Close() override { env_.Close(); }

 private:
  // The first change after a Commit replaces the read transaction with a write transaction; later
  // changes find it open, so a whole batch of deletes shares one transaction.
  void Write() {
    if (!env_.writing()) env_.BeginWrite();
  }
  Env env_;
  MDB_dbi dbi_ = 0;
};

class LmdbUserStore : public UserStore {
 public:
  std::string Name() const override { return "lmdb"; }
  void Create(const std::filesystem::path& dir) override {
    env_.Open(dir, kUserKeys + 1);
    rec_ = env_.Dbi("rec");
    for (int k = 0; k < kUserKeys; ++k) keys_[k] = env_.Dbi(("k" + std::to_string(k + 1)).c_str());
  }
  void Add(std::int32_t ref, const UserKeys& keys, const std::vector<std::uint8_t>& rec) override {
    PutRec(ref, rec);
    for (int k = 0; k < kUserKeys; ++k) PutKey(k, ref, keys[k]);
  }
  void Update(std::int32_t ref, const UserKeys& old_keys, const UserKeys& new_keys,
              const std::vector<std::uint8_t>& rec) override {
    // Old entries are removed before new ones are put, so that an unchanged key does not fail
    // under MDB_NOOVERWRITE.
    for (int k = 0; k < kUserKeys; ++k) {
      const std::string e = Entry(k, ref, old_keys[k]);
      MDB_val key = Val(e);
      Check(mdb_del(env_.txn(), keys_[k], &key, nullptr), "del");
    }
    PutRec(ref, rec);
    for (int k = 0; k < kUserKeys; ++k) PutKey(k, ref, new_keys[k]);
  }
  // Commits the batch and opens the next write transaction at once. This store has no reads, so
  // Add and Update can rely on a write transaction being open.
  void Commit() override { env_.BeginWrite(); }
  void Close() override { env_.Close(); }

 private:
  // Each database keeps one value per key, so the record number is appended to keys that may
  // repeat; equal names of two users stay separate entries.
  static std::string Entry(int k, std::int32_t ref, const std::string& key) {
    return kUserKeyDup[k] ? key + RefSuffix(ref) : key;
  }
  void PutRec(std::int32_t ref, const std::vector<std::uint8_t>& rec) {
    const std::string id = RefSuffix(ref);
    MDB_val k = Val(id);
    MDB_val v{rec.size(), const_cast<std::uint8_t*>(rec.data())};
    Check(mdb_put(env_.txn(), rec_, &k, &v, 0), "put rec");
  }
  void PutKey(int k, std::int32_t ref, const std::string& key) {
    const std::string e = Entry(k, ref, key);
    MDB_val kv = Val(e);
    MDB_val v{sizeof ref, &ref};
    Check(mdb_put(env_.txn(), keys_[k], &kv, &v, MDB_NOOVERWRITE), "put key");
  }
  Env env_;
  MDB_dbi rec_ = 0;
  std::array<MDB_dbi, kUserKeys> keys_{};
};

}  // namespace

std::unique_ptr<KeyStore> MakeLmdbKeyStore() { return std::make_unique<LmdbKeyStore>(); }
std::unique_ptr<UserStore> MakeLmdbUserStore() { return std::make_unique<LmdbUserStore>(); }

}  // namespace bench
