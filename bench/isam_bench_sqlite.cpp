// SQLite as a benchmark store: a WITHOUT ROWID table, prepared statements,
// all writes in one transaction, synchronous=OFF, the cache budget as its
// page cache.
#include <sqlite3.h>

#include "isam_bench_stores.h"

namespace bench {

namespace {

// Runs the key and user benchmarks on SQLite. Both stores hold a Db, which owns the connection and
// the statements prepared on it; the stores keep plain pointers to those statements. Create opens
// the file, makes the schema, prepares the statements and begins a transaction, so it has to come
// first. Each operation then binds its values, steps a statement and resets it for the next call.
// Commit ends the open transaction and begins another, and Close commits the last one before the
// connection goes.
class Db {
 public:
  void Open(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) Die("sqlite open");
    Exec("PRAGMA synchronous=OFF");
    // The cache budget in KiB (a negative cache_size).
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(Config().cache_bytes >> 10);
    Exec(cache.c_str());
  }
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string msg = err ? err : "?";
      // The message belongs to SQLite and is copied into msg first, because Die does not return.
      sqlite3_free(err);
      Die(std::string("sqlite: ") + sql + ": " + msg);
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
      Die(std::string("sqlite prepare: ") + sql);
    stmts_.push_back(s);
    return s;
  }
  void Close() {
    // Statements go before the connection: sqlite3_close refuses with SQLITE_BUSY while any is
    // unfinalized.
    for (auto* s : stmts_) sqlite3_finalize(s);
    stmts_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }
  static void Done(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) Die("sqlite step");
    // Without the reset, binding new values to the stepped statement would fail.
    sqlite3_reset(s);
  }
  static void Blob(sqlite3_stmt* s, int i, std::string_view v) {
    // SQLITE_STATIC makes SQLite keep the pointer and not copy the bytes, so the caller's buffer
    // must live until the statement has been stepped.
    sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> stmts_;
};

class SqliteKeyStore : public KeyStore {
 public:
  std::string Name() const override { return "sqlite"; }
  void Create(const std::filesystem::path& dir) override {
    db_.Open(dir / "keys.sqlite");
    db_.Exec("CREATE TABLE k(key BLOB PRIMARY KEY, ref INTEGER) WITHOUT ROWID");
    insert_ = db_.Prepare("INSERT INTO k VALUES(?, ?)");
    erase_ = db_.Prepare("DELETE FROM k WHERE key = ?");
    find_ = db_.Prepare("SELECT ref FROM k WHERE key = ?");
    walk_ = db_.Prepare("SELECT key, ref FROM k ORDER BY key");
    db_.Exec("BEGIN");
  }
  void Insert(std::string_view key, std::int32_t ref) override {
    Db::Blob(insert_, 1, key);
    sqlite3_bind_int(insert_, 2, ref);
    Db::Done(insert_);
  }
  void Erase(std::string_view key) override {
    Db::Blob(erase_, 1, key);
    Db::Done(erase_);
  }
  void Commit() override {
    db_.Exec("COMMIT");
    // Begins again at once; otherwise each later write would be a transaction of its own.
    db_.Exec("BEGIN");
  }
  bool Find(std::string_view key, std::int32_t& ref) override {
    Db::Blob(find_, 1, key);
    const bool found = sqlite3_step(find_) == SQLITE_ROW;
    // The column is read before the reset ends the row; on a miss ref keeps its old value.
    if (found) ref = sqlite3_column_int(find_, 0);
    sqlite3_reset(find_);
    return found;
  }
  std::size_t Walk() override {
    std::size_t n = 0;
    while (sqlite3_step(walk_) == SQLITE_ROW) {
      // Reads both columns of a row, and counts it only if the key is not empty and the reference
      // is not 0.
      n += sqlite3_column_bytes(walk_, 0) > 0 && sqlite3_column_int(walk_, 1) != 0;
    }
    sqlite3_reset(walk_);
    return n;
  }
  void Close() override {
    db_.Exec("COMMIT");
    db_.Close();
  }

 private:
  Db db_;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* walk_ = nullptr;
};

class SqliteUserStore : public UserStore {
 public:
  std::string Name() const override { return "sqlite"; }
  void Create(const std::filesystem::path& dir) override {
    db_.Open(dir / "users.sqlite");
    db_.Exec(
        "CREATE TABLE u(id INTEGER PRIMARY KEY, k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB, k5 BLOB, k6 BLOB, rec "
        "BLOB)");
    for (int k = 0; k < kUserKeys; ++k) {
      const std::string col = "k" + std::to_string(k + 1);
      const std::string sql =
          std::string("CREATE ") + (kUserKeyDup[k] ? "" : "UNIQUE ") + "INDEX i" + col + " ON u(" + col + ")";
      // For k = 0 this runs "CREATE UNIQUE INDEX ik1 ON u(k1)"; for k = 1, where duplicates are
      // allowed, "CREATE INDEX ik2 ON u(k2)".
      db_.Exec(sql.c_str());
    }
    add_ = db_.Prepare("INSERT INTO u VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    // Numbered parameters keep the id at 1 although it stands last in the text, so Bind serves
    // this statement and the insert alike.
    update_ = db_.Prepare(
        "UPDATE u SET k1 = ?2, k2 = ?3, k3 = ?4, k4 = ?5, k5 = ?6, k6 = ?7, rec = ?8 WHERE id = ?1");
    db_.Exec("BEGIN");
  }
  void Bind(sqlite3_stmt* s, std::int32_t ref, const UserKeys& keys, const std::vector<std::uint8_t>& rec) {
    sqlite3_bind_int(s, 1, ref);
    // Keys 0 to 5 go to parameters 2 to 7, between the id at 1 and the record at 8.
    for (int k = 0; k < kUserKeys; ++k) Db::Blob(s, k + 2, keys[k]);
    sqlite3_bind_blob(s, 8, rec.data(), static_cast<int>(rec.size()), SQLITE_STATIC);
  }
  void Add(std::int32_t ref, const UserKeys& keys, const std::vector<std::uint8_t>& rec) override {
    Bind(add_, ref, keys, rec);
    Db::Done(add_);
  }
  // The old keys are not needed, since SQLite takes the replaced values out of its indexes itself.
  void Update(std::int32_t ref, const UserKeys&, const UserKeys& new_keys,
              const std::vector<std::uint8_t>& rec) override {
    Bind(update_, ref, new_keys, rec);
    Db::Done(update_);
  }
  void Commit() override {
    db_.Exec("COMMIT");
    db_.Exec("BEGIN");
  }
  void Close() override {
    db_.Exec("COMMIT");
    db_.Close();
  }

 private:
  Db db_;
  sqlite3_stmt* add_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
};

}  // namespace

std::unique_ptr<KeyStore> MakeSqliteKeyStore() { return std::make_unique<SqliteKeyStore>(); }
std::unique_ptr<UserStore> MakeSqliteUserStore() { return std::make_unique<SqliteUserStore>(); }

}  // namespace bench
