// The file system on the Linux disk, with DOS semantics.
//
// Invariants:
//  1. Every descriptor is opened O_CLOEXEC and belongs to exactly one File;
//     it is never duplicated, so its open-file-description locks end when the
//     File is destroyed (or the process dies), like DOS handle locks.
//  2. Locks are taken with F_OFD_SETLK (or waited for with F_OFD_SETLKW, see
//     ofd_lock_wait.h) only. A classic F_SETLK lock would be
//     dropped by closing any other descriptor of the same file.
//  3. The kernel's lock state of a descriptor is the union of the ranges in
//     its HeldRanges table: ranges are added only after the kernel granted
//     them and removed only after the kernel released them.
//  4. A file without any write permission bit is read-only in the DOS sense:
//     it cannot be opened for writing, re-created or deleted, even by root.
//  5. Every call of a File, and of the file system through RealFs(), first
//     clears this thread's error note (path_reason.h); one that fails leaves
//     a note of the native path and the errno (or the errno its DOS code
//     stands for). The DOS code returned never depends on the note.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/lock_ranges.h"
#include "platform/native_path.h"
#include "platform/ofd_lock_wait.h"
#include "platform/os_errors.h"
#include "platform/path_reason.h"

namespace qv::platform {
namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISREG(st.st_mode) && (st.st_mode & kAnyWrite) == 0;
}

// A failure with an errno: noted for the report (path_reason.h), then the
// DOS code it gives.
int Failed(const std::string& path, int err, OsCall call) {
  NoteOsError(path, err);
  return DosErrorFromErrno(err, call);
}

// A failure without one (a DOS rule, a missing file told apart from a
// missing directory) is noted with the errno its DOS code stands for, unless
// the call noted its own.
int Noted(const std::string& path, int code) {
  if (code != kDosOk && LastOsError().err == 0) NoteOsError(path, ErrnoFromDosError(code));
  return code;
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// ENOENT for a named file: "file not found" when its directory exists, "path
// not found" when a directory on the way is missing.
int MissingFileError(const std::string& native) {
  return IsDirectory(ParentOf(native)) ? kDosFileNotFound : kDosPathNotFound;
}

class RealFile final : public File {
 public:
  RealFile(int fd, std::string path, bool can_read, bool can_write, bool fd_writable)
      : fd_(fd),
        path_(std::move(path)),
        can_read_(can_read),
        can_write_(can_write),
        fd_writable_(fd_writable) {}
  ~RealFile() override { ::close(fd_); }
  RealFile(const RealFile&) = delete;
  RealFile& operator=(const RealFile&) = delete;

  int Seek(std::uint64_t offset) override {
    ClearOsError();
    return Noted(path_, SeekCall(offset));
  }
  int Size(std::uint64_t& size) override {
    ClearOsError();
    return Noted(path_, SizeCall(size));
  }
  int Read(void* buf, std::size_t n, std::size_t& got) override {
    ClearOsError();
    return Noted(path_, ReadCall(buf, n, got));
  }
  int Write(const void* buf, std::size_t n) override {
    ClearOsError();
    return Noted(path_, WriteCall(buf, n));
  }
  int Truncate() override {
    ClearOsError();
    return Noted(path_, TruncateCall());
  }
  int Lock(std::uint64_t offset, std::uint64_t length) override {
    ClearOsError();
    return Noted(path_, LockCall(offset, length));
  }
  int LockWait(std::uint64_t offset, std::uint64_t length, std::int32_t timeout_ms) override {
    ClearOsError();
    return Noted(path_, LockWaitCall(offset, length, timeout_ms));
  }
  int Unlock(std::uint64_t offset, std::uint64_t length) override {
    ClearOsError();
    return Noted(path_, UnlockCall(offset, length));
  }
  int Sync() override {
    ClearOsError();
    return Noted(path_, SyncCall());
  }

  std::uint64_t Tell() const override { return pos_; }

 private:
  // The operations; the public ones around them note a failure's reason.

  int SeekCall(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return kDosSeekError;
    pos_ = offset;
    return kDosOk;
  }

  int SizeCall(std::uint64_t& size) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Failed(path_, errno, OsCall::kOther);
    size = static_cast<std::uint64_t>(st.st_size);
    return kDosOk;
  }

  int ReadCall(void* buf, std::size_t n, std::size_t& got) {
    got = 0;
    if (!can_read_) return kDosAccessDenied;
    auto* out = static_cast<char*>(buf);
    while (got < n) {
      ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(pos_));
      if (r < 0) {
        if (errno == EINTR) continue;
        return Failed(path_, errno, OsCall::kRead);
      }
      if (r == 0) break;  // end of file
      got += static_cast<std::size_t>(r);
      pos_ += static_cast<std::uint64_t>(r);
    }
    return kDosOk;
  }

  int WriteCall(const void* buf, std::size_t n) {
    if (!can_write_) return kDosAccessDenied;
    const auto* in = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(pos_));
      if (w < 0) {
        if (errno == EINTR) continue;
        // Part of the data may be on the disk already; the position covers
        // it, as after a short DOS write.
        return Failed(path_, errno, OsCall::kWrite);
      }
      if (w == 0) return kDosDiskFull;  // a short write
      done += static_cast<std::size_t>(w);
      pos_ += static_cast<std::uint64_t>(w);
    }
    return kDosOk;
  }

  int TruncateCall() {
    if (!can_write_) return kDosAccessDenied;
    while (::ftruncate(fd_, static_cast<off_t>(pos_)) != 0) {
      if (errno != EINTR) return Failed(path_, errno, OsCall::kTruncate);
    }
    return kDosOk;
  }

  int LockCall(std::uint64_t offset, std::uint64_t length) {
    ByteRange range{offset, length};
    if (int err = held_.CheckLock(range)) return err;
    // A descriptor opened read-only can only hold a read lock; such locks
    // still exclude every writer's lock, but not each other. Opens for reading
    // take a read-write descriptor whenever the file allows it (see Open).
    if (int err = SetLock(range, fd_writable_ ? F_WRLCK : F_RDLCK)) return err;
    held_.Add(range);
    return kDosOk;
  }

  int LockWaitCall(std::uint64_t offset, std::uint64_t length, std::int32_t timeout_ms) {
    ByteRange range{offset, length};
    if (int err = held_.CheckLock(range)) return err;
    if (int err = WaitForOfdLock(fd_, fd_writable_ ? F_WRLCK : F_RDLCK, offset, length, timeout_ms)) {
      return DosErrorFromErrno(err, OsCall::kLock);
    }
    held_.Add(range);
    return kDosOk;
  }

  int UnlockCall(std::uint64_t offset, std::uint64_t length) {
    ByteRange range{offset, length};
    if (int err = held_.CheckUnlock(range)) return err;
    if (int err = SetLock(range, F_UNLCK)) return err;
    held_.Remove(range);
    return kDosOk;
  }

  int SyncCall() {
    while (::fdatasync(fd_) != 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == EROFS) return kDosOk;  // nothing to make durable
      return Failed(path_, errno, OsCall::kSync);
    }
    return kDosOk;
  }

  int SetLock(const ByteRange& range, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(range.offset);
    fl.l_len = static_cast<off_t>(range.length);
    fl.l_pid = 0;  // required for open-file-description locks
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      return Failed(path_, errno, OsCall::kLock);
    }
    return kDosOk;
  }

  int fd_;
  std::string path_;  // the native path it was opened by, for error notes
  bool can_read_;
  bool can_write_;
  bool fd_writable_;
  std::uint64_t pos_ = 0;
  HeldRanges held_;
};

int OpenDescriptor(const std::string& path, int flags, mode_t mode, int& fd) {
  for (;;) {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// What an open may hand out. Data is read only from regular files: a FIFO
// would block the door (in the open, or in every read after it) and a device
// such as /dev/zero never ends, so for reading anything else is refused as if
// it were missing. Written alone (the printer), a character device or a FIFO
// is fine. Opens never block: the descriptor is made blocking again once its
// type is known.
enum class OpenCheck { kOk, kDirectory, kNotAFile };
OpenCheck CheckOpened(int fd, bool reads) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return OpenCheck::kNotAFile;
  if (S_ISDIR(st.st_mode)) return OpenCheck::kDirectory;
  const bool usable = S_ISREG(st.st_mode) || (!reads && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)));
  if (!usable) return OpenCheck::kNotAFile;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return OpenCheck::kOk;
}

// A directory is not a file to DOS: opening one is "access denied".
bool RefuseDirectory(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return true;
  }
  return false;
}

// A FIFO, a device or a socket under the name is no file to create over:
// the caller would write its data into it and, on a failure, delete it.
bool RefuseSpecialFile(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return true;
  }
  return false;
}

bool ValidOpenMode(std::uint8_t dos_mode) {
  const int access = dos_mode & 0x07;
  const int sharing = (dos_mode >> 4) & 0x07;
  return access <= kOpenReadWrite && sharing <= 4;
}

// Open of an existing file at its native path, the mode already checked.
int OpenExisting(const std::string& path, std::uint8_t dos_mode, std::unique_ptr<File>& out) {
  const int access = dos_mode & 0x07;
  const bool can_read = access != kOpenWrite;
  const bool can_write = access != kOpenRead;
  if (can_write && IsReadOnlyFile(path)) return kDosAccessDenied;

  // Exclusive locks need a writable descriptor, so every open asks for read
  // and write first and falls back to the access asked for when the file
  // does not allow both; the File itself enforces the DOS access mode.
  int fd = -1;
  bool fd_writable = true;
  int err = OpenDescriptor(path, O_RDWR | O_NONBLOCK, 0, fd);
  if (err != 0 && access != kOpenReadWrite &&
      (err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY || err == ENXIO)) {
    fd_writable = access == kOpenWrite;
    err = OpenDescriptor(path, (can_write ? O_WRONLY : O_RDONLY) | O_NONBLOCK, 0, fd);
  }
  if (err == ENOENT || err == ENXIO) return MissingFileError(path);
  if (err != 0) return Failed(path, err, OsCall::kOpen);
  switch (CheckOpened(fd, can_read)) {
    case OpenCheck::kOk:
      break;
    case OpenCheck::kDirectory:
      ::close(fd);
      NoteOsError(path, EISDIR);
      return kDosAccessDenied;
    case OpenCheck::kNotAFile:
      ::close(fd);
      return MissingFileError(path);
  }
  out = std::make_unique<RealFile>(fd, path, can_read, can_write, fd_writable);
  return kDosOk;
}

class RealFileSystem final : public FileSystem {
 public:
  int Open(std::string_view dos_path, std::uint8_t dos_mode, std::unique_ptr<File>& out) override {
    out.reset();
    if (!ValidOpenMode(dos_mode)) return kDosInvalidAccess;
    NativePath native;
    if (int err = ResolveDosPath(dos_path, native)) return err;
    return OpenExisting(native.path, dos_mode, out);
  }

  int Create(std::string_view dos_path, std::unique_ptr<File>& out) override {
    out.reset();
    NativePath native;
    if (int err = ResolveDosPath(dos_path, native)) return err;
    if (IsReadOnlyFile(native.path)) return kDosAccessDenied;
    int fd = -1;
    int err = OpenDescriptor(native.path, O_RDWR | O_CREAT | O_TRUNC, 0666, fd);
    if (err == ENOENT) return kDosPathNotFound;
    if (err != 0) return Failed(native.path, err, OsCall::kCreate);
    if (RefuseDirectory(fd) || RefuseSpecialFile(fd)) return kDosAccessDenied;
    out = std::make_unique<RealFile>(fd, native.path, true, true, true);
    return kDosOk;
  }

  int CreateNew(std::string_view dos_path, std::unique_ptr<File>& out) override {
    out.reset();
    NativePath native;
    if (int err = ResolveDosPath(dos_path, native)) return err;
    // O_EXCL: the kernel decides which of several creators gets the name,
    // and an existing file (or directory) is never opened, let alone cut.
    int fd = -1;
    int err = OpenDescriptor(native.path, O_RDWR | O_CREAT | O_EXCL, 0666, fd);
    if (err == ENOENT) return kDosPathNotFound;
    if (err != 0) return Failed(native.path, err, OsCall::kCreate);
    out = std::make_unique<RealFile>(fd, native.path, true, true, true);
    return kDosOk;
  }

  int Delete(std::string_view dos_path) override {
    NativePath native;
    if (int err = ResolveDosPath(dos_path, native)) return err;
    struct stat st;
    if (::lstat(native.path.c_str(), &st) != 0) {
      return errno == ENOENT ? MissingFileError(native.path) : Failed(native.path, errno, OsCall::kOther);
    }
    if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
    if (S_ISREG(st.st_mode) && (st.st_mode & kAnyWrite) == 0) return kDosAccessDenied;
    if (::unlink(native.path.c_str()) != 0) return Failed(native.path, errno, OsCall::kOther);
    return kDosOk;
  }

  int Rename(std::string_view from, std::string_view to) override {
    NativePath source, target;
    if (int err = ResolveDosPath(from, source)) return err;
    if (int err = ResolveDosPath(to, target)) return err;
    struct stat source_st, target_st;
    if (::lstat(source.path.c_str(), &source_st) != 0) {
      return errno == ENOENT ? MissingFileError(source.path) : Failed(source.path, errno, OsCall::kOther);
    }
    std::string destination = target.path;
    if (::lstat(target.path.c_str(), &target_st) == 0) {
      if (target_st.st_dev != source_st.st_dev || target_st.st_ino != source_st.st_ino) {
        // DOS never replaces a file by renaming onto it.
        return kDosFileExists;
      }
      // The same file under another case: the new name takes the case written.
      destination = target.path_as_written;
      if (destination == source.path) return kDosOk;
    }
    if (::renameat2(AT_FDCWD, source.path.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
      return kDosOk;
    }
    int err = errno;
    if (err == EINVAL && ::rename(source.path.c_str(), destination.c_str()) == 0) {
      return kDosOk;  // a file system without RENAME_NOREPLACE; the target was checked above
    }
    if (err == ENOENT) return kDosPathNotFound;
    return Failed(source.path, err, OsCall::kOther);
  }

  int Replace(std::string_view from, std::string_view to) override {
    NativePath source, target;
    if (int err = ResolveDosPath(from, source)) return err;
    if (int err = ResolveDosPath(to, target)) return err;
    struct stat source_st, target_st;
    if (::lstat(source.path.c_str(), &source_st) != 0) {
      return errno == ENOENT ? MissingFileError(source.path) : Failed(source.path, errno, OsCall::kOther);
    }
    if (S_ISDIR(source_st.st_mode)) return kDosAccessDenied;
    if (::lstat(target.path.c_str(), &target_st) == 0) {
      // What DOS could not delete, it cannot have replaced either.
      if (S_ISDIR(target_st.st_mode)) return kDosAccessDenied;
      if (S_ISREG(target_st.st_mode) && (target_st.st_mode & kAnyWrite) == 0) return kDosAccessDenied;
    }
    // rename(2) replaces the target atomically: a reader finds the old file
    // or the new one, never neither.
    if (::rename(source.path.c_str(), target.path.c_str()) == 0) return kDosOk;
    const int err = errno;
    if (err == ENOENT) return kDosPathNotFound;
    return Failed(source.path, err, OsCall::kOther);
  }

  bool Exists(std::string_view dos_path) override {
    NativePath native;
    struct stat st;
    return ResolveDosPath(dos_path, native) == kDosOk && StatPath(native.path, st) && S_ISREG(st.st_mode);
  }

  bool DirExists(std::string_view dos_path) override {
    NativePath native;
    return ResolveDosPath(dos_path, native) == kDosOk && IsDirectory(native.path);
  }

  int MakeDir(std::string_view dos_path) override {
    NativePath native;
    if (int err = ResolveDosPath(dos_path, native)) return err;
    if (::mkdir(native.path.c_str(), 0777) != 0) {
      return errno == ENOENT ? kDosPathNotFound : Failed(native.path, errno, OsCall::kDirectory);
    }
    return kDosOk;
  }

  int RemoveDir(std::string_view dos_path) override {
    NativePath native;
    if (int err = ResolveDosPath(dos_path, native)) return err;
    struct stat target, current;
    if (!StatPath(native.path, target)) {
      return errno == ENOENT ? kDosPathNotFound : Failed(native.path, errno, OsCall::kDirectory);
    }
    if (!S_ISDIR(target.st_mode)) return kDosPathNotFound;
    if (::stat(".", &current) == 0 && current.st_dev == target.st_dev && current.st_ino == target.st_ino) {
      return kDosCurrentDirectory;
    }
    if (::rmdir(native.path.c_str()) != 0) return Failed(native.path, errno, OsCall::kDirectory);
    return kDosOk;
  }

  int ChangeDir(std::string_view dos_path) override {
    NativePath native;
    if (int err = ResolveDosPath(dos_path, native)) return err;
    if (::chdir(native.path.c_str()) != 0) {
      return errno == ENOENT ? kDosPathNotFound : Failed(native.path, errno, OsCall::kDirectory);
    }
    return kDosOk;
  }

  int GetCurrentDir(std::string& dos_path) override {
    std::string cwd;
    if (int err = NativeCurrentDir(cwd)) return err;
    dos_path = DosFormOfNative(cwd, DriveMapFromEnvironment());
    return kDosOk;
  }

  std::int64_t FreeSpace(std::string_view dos_path) override {
    NativePath native;
    if (ResolveDosPath(dos_path, native) != kDosOk) return -1;
    // The path itself may not exist yet; its nearest existing ancestor is on
    // the same file system.
    std::string probe = native.path;
    struct statvfs vfs;
    while (::statvfs(probe.c_str(), &vfs) != 0) {
      if (probe == "/") return -1;
      probe = ParentOf(probe);
    }
    const unsigned long long bytes =
        static_cast<unsigned long long>(vfs.f_bavail) * static_cast<unsigned long long>(vfs.f_frsize);
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(bytes > kMax ? kMax : bytes);
  }

  int ListFiles(std::string_view dos_dir, std::vector<std::string>& names) override {
    names.clear();
    NativePath native;
    if (int err = ResolveDosPath(dos_dir, native)) return err;
    DIR* dir = ::opendir(native.path.c_str());
    if (dir == nullptr) {
      return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound
                                                 : Failed(native.path, errno, OsCall::kDirectory);
    }
    std::string base = native.path;
    if (base.empty() || base.back() != '/') base += '/';
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat st;
      if (StatPath(base + name, st) && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    return kDosOk;
  }

  std::string ToNative(std::string_view dos_path) override {
    NativePath native;
    if (ResolveDosPath(dos_path, native) != kDosOk) return {};
    return native.path;
  }
};

// The real file system with each failure's reason noted (path_reason.h):
// cleared before every call, so a note is always about the last one.
class NotingFileSystem final : public FileSystemWrapper {
 public:
  explicit NotingFileSystem(FileSystem& target) : FileSystemWrapper(target) {}
  int Open(std::string_view p, std::uint8_t m, std::unique_ptr<File>& out) override {
    ClearOsError();
    return Note(p, target().Open(p, m, out));
  }
  int Create(std::string_view p, std::unique_ptr<File>& out) override {
    ClearOsError();
    return Note(p, target().Create(p, out));
  }
  int CreateNew(std::string_view p, std::unique_ptr<File>& out) override {
    ClearOsError();
    return Note(p, target().CreateNew(p, out));
  }
  int Delete(std::string_view p) override {
    ClearOsError();
    return Note(p, target().Delete(p));
  }
  int Rename(std::string_view a, std::string_view b) override {
    ClearOsError();
    return Note(a, target().Rename(a, b));
  }
  int Replace(std::string_view a, std::string_view b) override {
    ClearOsError();
    return Note(a, target().Replace(a, b));
  }
  int MakeDir(std::string_view p) override {
    ClearOsError();
    return Note(p, target().MakeDir(p));
  }
  int RemoveDir(std::string_view p) override {
    ClearOsError();
    return Note(p, target().RemoveDir(p));
  }
  int ChangeDir(std::string_view p) override {
    ClearOsError();
    return Note(p, target().ChangeDir(p));
  }
  int ListFiles(std::string_view d, std::vector<std::string>& n) override {
    ClearOsError();
    return Note(d, target().ListFiles(d, n));
  }

 private:
  int Note(std::string_view dos_path, int code) {
    if (code == kDosOk || LastOsError().err != 0) return code;
    std::string native = target().ToNative(dos_path);
    return Noted(native.empty() ? std::string(dos_path) : native, code);
  }
};

// Which file system is in force. SetFs(nullptr) restores the real one, which
// is the whole reset.
struct FileSystemState {
  FileSystem* installed = nullptr;
};
FileSystemState g_file_system_state;

}  // namespace

FileSystem& RealFs() {
  static RealFileSystem real;
  static NotingFileSystem noting(real);
  return noting;
}

int OpenNativeFile(std::string_view native_path, std::uint8_t dos_mode, std::unique_ptr<File>& out) {
  out.reset();
  if (!ValidOpenMode(dos_mode)) return kDosInvalidAccess;
  ClearOsError();
  if (native_path.empty() || native_path.front() != '/' || native_path.find('\0') != std::string_view::npos) {
    return Noted(std::string(native_path), kDosPathNotFound);
  }
  const std::string path(native_path);
  return Noted(path, OpenExisting(path, dos_mode, out));
}

FileSystem& CurrentFs() { return g_file_system_state.installed ? *g_file_system_state.installed : RealFs(); }

FileSystem* SetFs(FileSystem* fs) {
  FileSystem* previous = g_file_system_state.installed;
  g_file_system_state.installed = (fs == &RealFs()) ? nullptr : fs;
  return previous;
}

}  // namespace qv::platform
