// Files and byte-range locks, with DOS semantics, on the Linux file system.
//
// Paths given to this layer are DOS paths as the BBS stores them (drive
// letter, backslashes, any case). They are mapped when a file is opened:
//   - a drive letter through the map in QVDRIVES ("C=/srv/bbs;D=/mnt/files"),
//   - backslashes to slashes,
//   - each component matched case-insensitively against what exists (a new
//     file or directory takes the case written).
// Without a map, a native absolute path stands for itself.
//
// Every operation reports a DOS error code (0 = success). Locks are
// open-file-description locks: they belong to the open File like DOS locks
// belong to the handle, conflict between two opens in one process, and vanish
// with the process. A lock conflict reports kDosAccessDenied, the one
// condition callers retry.
//
// Sharing modes (bits 4-6 of the DOS open mode) are accepted and recorded but
// not enforced: Linux has no deny modes, and every BBS program opens the
// shared files deny-none anyway.
//
// A file with no write permission bit is read-only as in DOS: opening it for
// writing, creating over it, deleting it or replacing it is kDosAccessDenied.
// Rename and MakeDir never replace an existing name: kDosFileExists; Replace
// is the one operation that does, in one step. Paths are never shortened
// here; the 79-character limit belongs to the records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// DOS error codes; these values appear in logs and error texts.
enum DosError : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInsufficientMemory = 8,
  kDosInvalidAccess = 12,
  kDosInvalidDrive = 15,
  kDosCurrentDirectory = 16,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosWriteProtected = 19,
  kDosDriveNotReady = 21,
  kDosSeekError = 25,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosFileExists = 80,
  kDosDiskFull = 101,  // a short write: "disk write error"
};

// DOS open mode byte: access in bits 0-2, sharing in bits 4-6.
inline constexpr std::uint8_t kOpenRead = 0x00;
inline constexpr std::uint8_t kOpenWrite = 0x01;
inline constexpr std::uint8_t kOpenReadWrite = 0x02;
inline constexpr std::uint8_t kShareDenyNone = 0x40;
inline constexpr std::uint8_t kModeSharedRead = kOpenRead | kShareDenyNone;            // 64
inline constexpr std::uint8_t kModeSharedReadWrite = kOpenReadWrite | kShareDenyNone;  // 66

// One open file. Reads and writes move the file position as DOS does.
class File {
 public:
  virtual ~File() = default;

  virtual int Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t Tell() const = 0;
  virtual int Size(std::uint64_t& size) = 0;
  // Reads up to n bytes; `got` < n only at the end of the file.
  virtual int Read(void* buf, std::size_t n, std::size_t& got) = 0;
  // Writes n bytes; a short write is kDosDiskFull.
  virtual int Write(const void* buf, std::size_t n) = 0;
  // Cuts the file at the current position (DOS: a write of zero bytes).
  virtual int Truncate() = 0;
  // Byte-range locks. DOS rules: a lock may not overlap one this handle
  // already holds, an unlock must name exactly a held range (both
  // kDosLockViolation). A range held through another open (in this or any
  // process) is kDosAccessDenied. An empty range is kDosInvalidFunction.
  virtual int Lock(std::uint64_t offset, std::uint64_t length) = 0;
  virtual int Unlock(std::uint64_t offset, std::uint64_t length) = 0;
  // Lock, but a range held through another open is waited for, up to
  // `timeout_ms`, and taken the moment it is released: kDosAccessDenied only
  // when it is still held at the deadline. Every other answer of Lock comes
  // at once; `timeout_ms` <= 0 is a single attempt. The wait blocks (a real
  // file in the kernel's lock queue); it never polls.
  // This default is for locks the kernel does not know (the in-memory files,
  // test doubles): it waits on the current Clock with an attempt as the
  // readiness test, so a fake clock's scripted release ends it at once.
  virtual int LockWait(std::uint64_t offset, std::uint64_t length, std::int32_t timeout_ms);
  // Makes written data durable (fdatasync).
  virtual int Sync() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file with a DOS open mode.
  virtual int Open(std::string_view dos_path, std::uint8_t dos_mode, std::unique_ptr<File>& out) = 0;
  // Creates a file, or truncates an existing one, open for reading and writing.
  virtual int Create(std::string_view dos_path, std::unique_ptr<File>& out) = 0;
  // Creates a file that does not exist yet, open for reading and writing
  // (DOS "create new file"). When the name is taken, by a file or a
  // directory, nothing is touched: kDosFileExists. Of several processes
  // creating one name at once exactly one succeeds.
  virtual int CreateNew(std::string_view dos_path, std::unique_ptr<File>& out) = 0;
  virtual int Delete(std::string_view dos_path) = 0;
  virtual int Rename(std::string_view from, std::string_view to) = 0;
  // Renames `from` to `to`, replacing a file of that name in one step: the
  // name never stands empty. Replacing a read-only file or a directory is
  // kDosAccessDenied; both names must be on one drive (kDosNotSameDevice).
  virtual int Replace(std::string_view from, std::string_view to) = 0;
  virtual bool Exists(std::string_view dos_path) = 0;  // a file (not a directory)
  virtual bool DirExists(std::string_view dos_path) = 0;
  virtual int MakeDir(std::string_view dos_path) = 0;
  virtual int RemoveDir(std::string_view dos_path) = 0;
  virtual int ChangeDir(std::string_view dos_path) = 0;
  // The current directory in DOS form (through the drive map).
  virtual int GetCurrentDir(std::string& dos_path) = 0;
  // Free bytes on the drive holding `dos_path`; -1 when unknown.
  virtual std::int64_t FreeSpace(std::string_view dos_path) = 0;
  // The names of the files (not directories) in a directory, as stored;
  // kDosPathNotFound when there is no such directory.
  virtual int ListFiles(std::string_view dos_dir, std::vector<std::string>& names) = 0;
  // The native path a DOS path maps to (existing components matched by case);
  // empty when the path cannot be mapped (a drive letter without a mapping).
  virtual std::string ToNative(std::string_view dos_path) = 0;
};

// Opens an existing file of the real disk by its absolute native path,
// without the drive map and the case matching: for a name a Linux
// administrator gives in the environment (a printer device). Modes and
// errors as FileSystem::Open; kDosPathNotFound for a path that is not
// absolute.
int OpenNativeFile(std::string_view native_path, std::uint8_t dos_mode, std::unique_ptr<File>& out);

// The file system in force (the real one unless a test installed another).
FileSystem& CurrentFs();
FileSystem* SetFs(FileSystem* fs);  // nullptr restores the real one
FileSystem& RealFs();

// Forwards every call to a target, so a test overrides just one operation
// (fail the 7th write, refuse a lock) and keeps the rest real.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  int Open(std::string_view p, std::uint8_t m, std::unique_ptr<File>& out) override { return target_.Open(p, m, out); }
  int Create(std::string_view p, std::unique_ptr<File>& out) override { return target_.Create(p, out); }
  int CreateNew(std::string_view p, std::unique_ptr<File>& out) override { return target_.CreateNew(p, out); }
  int Delete(std::string_view p) override { return target_.Delete(p); }
  int Rename(std::string_view a, std::string_view b) override { return target_.Rename(a, b); }
  int Replace(std::string_view a, std::string_view b) override { return target_.Replace(a, b); }
  bool Exists(std::string_view p) override { return target_.Exists(p); }
  bool DirExists(std::string_view p) override { return target_.DirExists(p); }
  int MakeDir(std::string_view p) override { return target_.MakeDir(p); }
  int RemoveDir(std::string_view p) override { return target_.RemoveDir(p); }
  int ChangeDir(std::string_view p) override { return target_.ChangeDir(p); }
  int GetCurrentDir(std::string& p) override { return target_.GetCurrentDir(p); }
  std::int64_t FreeSpace(std::string_view p) override { return target_.FreeSpace(p); }
  int ListFiles(std::string_view d, std::vector<std::string>& n) override { return target_.ListFiles(d, n); }
  std::string ToNative(std::string_view p) override { return target_.ToNative(p); }

 protected:
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

class ScopedFs {
 public:
  explicit ScopedFs(FileSystem& fs) : previous_(SetFs(&fs)) {}
  ~ScopedFs() { SetFs(previous_); }
  ScopedFs(const ScopedFs&) = delete;
  ScopedFs& operator=(const ScopedFs&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace qv::platform
