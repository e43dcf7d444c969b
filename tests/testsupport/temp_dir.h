// A fresh directory per test, removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// Owns one directory on disk for the object's lifetime; copying is deleted because two owners
// would both remove the same tree.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Only joins the paths; nothing is created on disk.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<unsigned char> ReadBytes(const std::filesystem::path& p);
// Replaces existing content; the parent directory must already exist.
void WriteBytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes);

}  // namespace qv::test
