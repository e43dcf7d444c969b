// The stores compared by isam_bench, behind two small interfaces: an index
// of keys (up to 30 bytes) to record numbers, and a record with six indexed
// keys that is rewritten with all six keys changed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual std::string Name() const = 0;
  // A new, empty store in `dir` (which exists and is empty), ready to write.
  virtual void Create(const std::filesystem::path& dir) = 0;
  virtual void Insert(std::string_view key, std::int32_t ref) = 0;
  virtual void Erase(std::string_view key) = 0;
  // Ends the writes (commit, flush, close-and-reopen as the store needs);
  // afterwards the store is ready to read and to write again.
  virtual void Commit() = 0;
  virtual bool Find(std::string_view key, std::int32_t& ref) = 0;
  // Visits every entry in key order; returns how many.
  virtual std::size_t Walk() = 0;
  virtual void Close() = 0;
};

inline constexpr int kUserKeys = 6;
inline constexpr std::size_t kUserRecLen = 733;
using UserKeys = std::array<std::string, kUserKeys>;
// Key lengths and duplicates of the user database's six keys.
inline constexpr std::array<int, kUserKeys> kUserKeyLen = {30, 35, 3, 25, 5, 25};
inline constexpr std::array<bool, kUserKeyLen.size()> kUserKeyDup = {false, true, true, false, false, true};

class UserStore {
 public:
  virtual ~UserStore() = default;
  virtual std::string Name() const = 0;
  virtual void Create(const std::filesystem::path& dir) = 0;
  virtual void Add(std::int32_t ref, const UserKeys& keys, const std::vector<std::uint8_t>& rec) = 0;
  // Rewrites record `ref`: each key's old entry out, the new one in.
  virtual void Update(std::int32_t ref, const UserKeys& old_keys, const UserKeys& new_keys,
                      const std::vector<std::uint8_t>& rec) = 0;
  virtual void Commit() = 0;
  virtual void Close() = 0;
};

// What every store gets alike: the bytes it may cache in its own memory
// (SQLite's page cache, Berkeley DB's cache, the ISAM engine's page copies
// and the changed pages it holds for the commit; LMDB has no cache of its
// own and reads through the map, as the others read through the operating
// system's). No store makes its writes durable (no fsync anywhere): each
// commit hands every change to the operating system, nothing more.
struct BenchConfig {
  std::size_t cache_bytes = std::size_t{64} << 20;
};
BenchConfig& Config();

std::unique_ptr<KeyStore> MakeIsamKeyStore();
std::unique_ptr<KeyStore> MakeIsamNoCopyKeyStore();  // the engine without its page copies
std::unique_ptr<KeyStore> MakeSqliteKeyStore();
std::unique_ptr<KeyStore> MakeLmdbKeyStore();
std::unique_ptr<KeyStore> MakeBdbKeyStore();
std::unique_ptr<UserStore> MakeIsamUserStore();
std::unique_ptr<UserStore> MakeIsamNoCopyUserStore();
std::unique_ptr<UserStore> MakeSqliteUserStore();
std::unique_ptr<UserStore> MakeLmdbUserStore();
std::unique_ptr<UserStore> MakeBdbUserStore();

// The reference in 4 big-endian bytes: appended to a key it keeps entries
// with equal keys apart in stores without duplicate keys.
inline std::string RefSuffix(std::int32_t ref) {
  const auto u = static_cast<std::uint32_t>(ref);
  return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
          static_cast<char>(u)};
}

[[noreturn]] void Die(const std::string& what);

}  // namespace bench
