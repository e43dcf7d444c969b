// A file system in memory, for tests: files are byte vectors, directories
// are trees per drive letter, names are matched ignoring ASCII case (a name
// keeps the case it was created with), and locks are emulated per open handle
// with the same rules and conflicts as on the disk. Every operation reports
// the DOS error the real file system reports for the same situation.
//
// Besides the FileSystem operations it lets a test seed and inspect files,
// mark a file read-only, limit the space of the "disk", and count open files.
// It never touches the real disk.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace qv::platform {

namespace memfs {
struct State;
}

class MemoryFileSystem : public FileSystem {
 public:
  // Drive C exists and is current, its root is the current directory; every
  // other drive letter is kDosInvalidDrive until added.
  MemoryFileSystem();
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  int Open(std::string_view dos_path, std::uint8_t dos_mode, std::unique_ptr<File>& out) override;
  int Create(std::string_view dos_path, std::unique_ptr<File>& out) override;
  int CreateNew(std::string_view dos_path, std::unique_ptr<File>& out) override;
  int Delete(std::string_view dos_path) override;
  int Rename(std::string_view from, std::string_view to) override;
  int Replace(std::string_view from, std::string_view to) override;
  bool Exists(std::string_view dos_path) override;
  bool DirExists(std::string_view dos_path) override;
  int MakeDir(std::string_view dos_path) override;
  int RemoveDir(std::string_view dos_path) override;
  int ChangeDir(std::string_view dos_path) override;
  int GetCurrentDir(std::string& dos_path) override;
  std::int64_t FreeSpace(std::string_view dos_path) override;
  int ListFiles(std::string_view dos_dir, std::vector<std::string>& names) override;
  // There is no native side: the canonical DOS form, in the stored case of
  // the components that exist ("C:\Data\USERS.DAT"); empty for a bad path.
  std::string ToNative(std::string_view dos_path) override;

  // For tests.
  void AddDrive(char letter);
  // Creates every missing directory of `dos_path` (like "mkdir -p").
  int MakeDirs(std::string_view dos_path);
  // Writes a whole file (created or replaced; its directory must exist).
  int WriteAll(std::string_view dos_path, std::span<const std::uint8_t> bytes);
  int WriteAll(std::string_view dos_path, std::string_view text);
  // The whole contents; false when there is no such file.
  bool ReadAll(std::string_view dos_path, std::vector<std::uint8_t>& bytes);
  std::string ReadText(std::string_view dos_path);  // empty when missing
  // A read-only file cannot be opened for writing, created over or deleted.
  int SetReadOnly(std::string_view dos_path, bool read_only);
  // Names in a directory, in stored case, sorted ignoring case.
  std::vector<std::string> List(std::string_view dos_dir);
  // Total bytes the files may hold; a write past it is a short write
  // (kDosDiskFull) that keeps the bytes that fit. Default 256 MiB.
  void SetCapacity(std::uint64_t bytes);
  std::uint64_t UsedBytes() const;
  int OpenFileCount() const;

 private:
  std::shared_ptr<memfs::State> state_;
};

}  // namespace qv::platform
