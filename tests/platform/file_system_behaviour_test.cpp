// One table of DOS file behaviours, run against the real disk and against the
// in-memory file system, so that tests of other modules that use the memory
// one see what the program sees on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

// Drive C is a fresh temporary directory, also the current directory.
struct RealDisk {
  test::TempDir dir;
  test::ScopedEnv drives{"QVDRIVES", "C=" + dir.str()};
  test::ScopedCwd cwd{dir.str()};

  FileSystem& fs() { return RealFs(); }
  void MakeReadOnly(std::string_view dos_path) { ::chmod(RealFs().ToNative(dos_path).c_str(), 0444); }
};

struct InMemory {
  MemoryFileSystem memory;

  FileSystem& fs() { return memory; }
  void MakeReadOnly(std::string_view dos_path) { ASSERT_EQ(memory.SetReadOnly(dos_path, true), kDosOk); }
};

template <typename Env>
class FileSystemBehaviour : public ::testing::Test {
 protected:
  FileSystemBehaviour() {
    EXPECT_EQ(fs().MakeDir("C:\\DATA"), kDosOk);
    Put("C:\\DATA\\FILE.DAT", "hello");
    Put("C:\\DATA\\RO.DAT", "fixed");
    env_.MakeReadOnly("C:\\DATA\\RO.DAT");
  }

  FileSystem& fs() { return env_.fs(); }

  void Put(std::string_view path, std::string_view text) {
    std::unique_ptr<File> f;
    ASSERT_EQ(fs().Create(path, f), kDosOk) << path;
    ASSERT_EQ(f->Write(text.data(), text.size()), kDosOk);
  }

  std::string Get(std::string_view path) {
    std::unique_ptr<File> f;
    if (fs().Open(path, kModeSharedRead, f) != kDosOk) return "<missing>";
    std::string text(64, '\0');
    std::size_t got = 0;
    EXPECT_EQ(f->Read(text.data(), text.size(), got), kDosOk);
    text.resize(got);
    return text;
  }

  std::unique_ptr<File> OpenOrFail(std::string_view path, std::uint8_t mode) {
    std::unique_ptr<File> f;
    EXPECT_EQ(fs().Open(path, mode, f), kDosOk) << path;
    return f;
  }

  Env env_;
};

using Environments = ::testing::Types<RealDisk, InMemory>;
TYPED_TEST_SUITE(FileSystemBehaviour, Environments);

TYPED_TEST(FileSystemBehaviour, OpenAndCreateReportDosErrors) {
  struct Case {
    const char* path;
    std::uint8_t mode;
    int error;
  };
  const Case opens[] = {
      {"C:\\DATA\\FILE.DAT", kModeSharedRead, kDosOk},
      {"c:/data/file.dat", kModeSharedReadWrite, kDosOk},
      {"C:\\DATA\\MISSING.DAT", kModeSharedRead, kDosFileNotFound},
      {"C:\\NODIR\\FILE.DAT", kModeSharedRead, kDosPathNotFound},
      {"C:\\DATA\\FILE.DAT\\X", kModeSharedRead, kDosPathNotFound},  // a file is no directory
      {"C:\\DATA", kModeSharedRead, kDosAccessDenied},               // a directory is no file
      {"C:\\DATA\\RO.DAT", kModeSharedRead, kDosOk},
      {"C:\\DATA\\RO.DAT", kModeSharedReadWrite, kDosAccessDenied},
      {"C:\\DATA\\RO.DAT", kOpenWrite, kDosAccessDenied},
      {"C:\\DATA\\FILE.DAT", 0x03, kDosInvalidAccess},  // access code 3
      {"C:\\DATA\\FILE.DAT", 0x52, kDosInvalidAccess},  // sharing code 5
      {"Q:\\FILE.DAT", kModeSharedRead, kDosInvalidDrive},
      {"", kModeSharedRead, kDosPathNotFound},
      {"C:\\DATA\\*.DAT", kModeSharedRead, kDosPathNotFound},
  };
  for (const Case& c : opens) {
    std::unique_ptr<File> f;
    EXPECT_EQ(this->fs().Open(c.path, c.mode, f), c.error) << c.path << " mode " << int(c.mode);
    EXPECT_EQ(f != nullptr, c.error == kDosOk) << c.path;
  }
  const Case creates[] = {
      {"C:\\DATA\\New.Dat", 0, kDosOk},     {"C:\\NODIR\\NEW.DAT", 0, kDosPathNotFound},
      {"C:\\DATA", 0, kDosAccessDenied},    {"C:\\DATA\\RO.DAT", 0, kDosAccessDenied},
      {"Q:\\NEW.DAT", 0, kDosInvalidDrive},
  };
  for (const Case& c : creates) {
    std::unique_ptr<File> f;
    EXPECT_EQ(this->fs().Create(c.path, f), c.error) << c.path;
  }
  EXPECT_EQ(this->Get("C:\\DATA\\RO.DAT"), "fixed");  // a refused create leaves the file alone
}

TYPED_TEST(FileSystemBehaviour, NameOperationsReportDosErrors) {
  FileSystem& fs = this->fs();
  this->Put("C:\\DATA\\OTHER.DAT", "other");
  EXPECT_EQ(fs.Delete("C:\\DATA\\MISSING.DAT"), kDosFileNotFound);
  EXPECT_EQ(fs.Delete("C:\\NODIR\\X"), kDosPathNotFound);
  EXPECT_EQ(fs.Delete("C:\\DATA"), kDosAccessDenied);
  EXPECT_EQ(fs.Delete("C:\\DATA\\RO.DAT"), kDosAccessDenied);
  EXPECT_EQ(fs.MakeDir("C:\\data"), kDosFileExists);
  EXPECT_EQ(fs.MakeDir("C:\\NODIR\\SUB"), kDosPathNotFound);
  EXPECT_EQ(fs.RemoveDir("C:\\DATA"), kDosAccessDenied);  // not empty
  EXPECT_EQ(fs.RemoveDir("C:\\NODIR"), kDosPathNotFound);
  EXPECT_EQ(fs.RemoveDir("C:\\DATA\\FILE.DAT"), kDosPathNotFound);
  EXPECT_EQ(fs.ChangeDir("C:\\NODIR"), kDosPathNotFound);

  // Renaming never replaces a file; the temporary-file dance deletes first.
  EXPECT_EQ(fs.Rename("C:\\DATA\\OTHER.DAT", "C:\\DATA\\FILE.DAT"), kDosFileExists);
  EXPECT_EQ(this->Get("C:\\DATA\\FILE.DAT"), "hello");
  EXPECT_EQ(fs.Rename("C:\\DATA\\MISSING.DAT", "C:\\DATA\\X.DAT"), kDosFileNotFound);
  EXPECT_EQ(fs.Rename("C:\\DATA\\OTHER.DAT", "C:\\NODIR\\X.DAT"), kDosPathNotFound);
  EXPECT_EQ(fs.Delete("c:\\data\\file.dat"), kDosOk);
  EXPECT_FALSE(fs.Exists("C:\\DATA\\FILE.DAT"));
  EXPECT_EQ(fs.Rename("C:\\DATA\\OTHER.DAT", "C:\\DATA\\FILE.DAT"), kDosOk);
  EXPECT_EQ(this->Get("C:\\DATA\\FILE.DAT"), "other");
  EXPECT_FALSE(fs.Exists("C:\\DATA\\OTHER.DAT"));
  EXPECT_EQ(fs.Rename("C:\\DATA", "C:\\DATA\\INSIDE"), kDosInvalidFunction);

  EXPECT_TRUE(fs.Exists("C:\\DATA\\FILE.DAT"));
  EXPECT_FALSE(fs.Exists("C:\\DATA"));
  EXPECT_TRUE(fs.DirExists("c:\\Data"));
  EXPECT_TRUE(fs.DirExists("C:\\"));
  EXPECT_FALSE(fs.DirExists("C:\\DATA\\FILE.DAT"));
  EXPECT_FALSE(fs.Exists("Q:\\X"));
  EXPECT_GT(fs.FreeSpace("C:\\"), 0);
  EXPECT_EQ(fs.FreeSpace("Q:\\"), -1);
}

// CreateNew never touches a name that is taken; Replace puts a file in the
// place of another in one step, but never over what DOS could not delete.
TYPED_TEST(FileSystemBehaviour, CreateNewAndReplace) {
  FileSystem& fs = this->fs();
  struct Case {
    const char* path;
    int error;
  };
  const Case creates[] = {
      {"C:\\DATA\\FRESH.DAT", kDosOk},        {"C:\\DATA\\FILE.DAT", kDosFileExists},
      {"c:\\data\\file.dat", kDosFileExists}, {"C:\\DATA\\RO.DAT", kDosFileExists},
      {"C:\\DATA", kDosFileExists},           {"C:\\NODIR\\NEW.DAT", kDosPathNotFound},
      {"Q:\\NEW.DAT", kDosInvalidDrive},
  };
  for (const Case& c : creates) {
    std::unique_ptr<File> f;
    EXPECT_EQ(fs.CreateNew(c.path, f), c.error) << c.path;
    EXPECT_EQ(f != nullptr, c.error == kDosOk) << c.path;
    if (f) {
      EXPECT_EQ(f->Write("new", 3), kDosOk);
    }
  }
  EXPECT_EQ(this->Get("C:\\DATA\\FRESH.DAT"), "new");
  EXPECT_EQ(this->Get("C:\\DATA\\FILE.DAT"), "hello");  // untouched, not cut
  EXPECT_EQ(this->Get("C:\\DATA\\RO.DAT"), "fixed");

  // A reader of the old file keeps reading it.
  std::unique_ptr<File> reader = this->OpenOrFail("C:\\DATA\\FILE.DAT", kModeSharedRead);
  EXPECT_EQ(fs.Replace("C:\\DATA\\FRESH.DAT", "c:\\data\\file.dat"), kDosOk);
  EXPECT_EQ(this->Get("C:\\DATA\\FILE.DAT"), "new");
  EXPECT_FALSE(fs.Exists("C:\\DATA\\FRESH.DAT"));
  std::string old(5, '\0');
  std::size_t got = 0;
  EXPECT_EQ(reader->Read(old.data(), old.size(), got), kDosOk);
  EXPECT_EQ(old, "hello");
  this->Put("C:\\DATA\\NEXT.DAT", "next");
  EXPECT_EQ(fs.Replace("C:\\DATA\\NEXT.DAT", "C:\\DATA\\NEWNAME.DAT"), kDosOk);  // no file to replace
  EXPECT_EQ(this->Get("C:\\DATA\\NEWNAME.DAT"), "next");
  const Case replaces[] = {
      {"C:\\DATA\\RO.DAT", kDosAccessDenied},  // read-only
      {"C:\\DATA", kDosAccessDenied},          // a directory
      {"C:\\NODIR\\X.DAT", kDosPathNotFound},
  };
  for (const Case& c : replaces) {
    EXPECT_EQ(fs.Replace("C:\\DATA\\NEWNAME.DAT", c.path), c.error) << c.path;
    EXPECT_EQ(this->Get("C:\\DATA\\NEWNAME.DAT"), "next") << c.path;
  }
  EXPECT_EQ(this->Get("C:\\DATA\\RO.DAT"), "fixed");
  EXPECT_EQ(fs.Replace("C:\\DATA\\MISSING.DAT", "C:\\DATA\\FILE.DAT"), kDosFileNotFound);
  EXPECT_EQ(this->Get("C:\\DATA\\FILE.DAT"), "new");
}

TYPED_TEST(FileSystemBehaviour, ReadsAndWritesMoveThePositionAsDosDoes) {
  std::unique_ptr<File> f;
  ASSERT_EQ(this->fs().Create("C:\\DATA\\FILE.DAT", f), kDosOk);  // truncates the existing file
  std::uint64_t size = 99;
  ASSERT_EQ(f->Size(size), kDosOk);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(f->Write("abcdef", 6), kDosOk);
  EXPECT_EQ(f->Tell(), 6u);
  ASSERT_EQ(f->Write("", 0), kDosOk);  // an empty write is no truncation here
  ASSERT_EQ(f->Seek(2), kDosOk);
  char buf[16] = {};
  std::size_t got = 0;
  ASSERT_EQ(f->Read(buf, sizeof buf, got), kDosOk);
  EXPECT_EQ(std::string(buf, got), "cdef");
  EXPECT_EQ(f->Tell(), 6u);
  ASSERT_EQ(f->Read(buf, sizeof buf, got), kDosOk);
  EXPECT_EQ(got, 0u);  // end of file is no error

  // A write past the end fills the gap with zeros.
  ASSERT_EQ(f->Seek(8), kDosOk);
  ASSERT_EQ(f->Write("X", 1), kDosOk);
  ASSERT_EQ(f->Size(size), kDosOk);
  EXPECT_EQ(size, 9u);
  ASSERT_EQ(f->Seek(0), kDosOk);
  ASSERT_EQ(f->Read(buf, sizeof buf, got), kDosOk);
  EXPECT_EQ(std::string(buf, got), std::string("abcdef\0\0X", 9));

  ASSERT_EQ(f->Seek(3), kDosOk);
  ASSERT_EQ(f->Truncate(), kDosOk);
  ASSERT_EQ(f->Size(size), kDosOk);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(f->Sync(), kDosOk);
  f.reset();

  // The access mode is enforced by the handle.
  auto reader = this->OpenOrFail("C:\\DATA\\FILE.DAT", kModeSharedRead);
  EXPECT_EQ(reader->Write("z", 1), kDosAccessDenied);
  EXPECT_EQ(reader->Truncate(), kDosAccessDenied);
  auto writer = this->OpenOrFail("C:\\DATA\\FILE.DAT", kOpenWrite | kShareDenyNone);
  EXPECT_EQ(writer->Read(buf, 1, got), kDosAccessDenied);
  EXPECT_EQ(this->Get("C:\\DATA\\FILE.DAT"), "abc");
}

TYPED_TEST(FileSystemBehaviour, LocksFollowDosRulesPerHandle) {
  std::unique_ptr<File> handles[3] = {this->OpenOrFail("C:\\DATA\\FILE.DAT", kModeSharedReadWrite),
                                      this->OpenOrFail("c:\\data\\file.dat", kModeSharedReadWrite),
                                      this->OpenOrFail("C:\\DATA\\FILE.DAT", kModeSharedRead)};
  enum Op { kLock, kUnlock };
  struct Step {
    int handle;
    Op op;
    std::uint64_t offset, length;
    int error;
  };
  const Step steps[] = {
      {0, kLock, 0, 10, kDosOk},
      {0, kLock, 5, 10, kDosLockViolation},  // overlaps a range this handle holds
      {0, kLock, 10, 5, kDosOk},             // adjacent is fine
      {1, kLock, 9, 1, kDosAccessDenied},    // held through another open
      {1, kLock, 14, 3, kDosAccessDenied},
      {1, kLock, 15, 5, kDosOk},
      {0, kUnlock, 0, 5, kDosLockViolation},   // part of a held range
      {0, kUnlock, 0, 15, kDosLockViolation},  // two held ranges at once
      {1, kUnlock, 0, 10, kDosLockViolation},  // held by the other handle
      {0, kUnlock, 0, 10, kDosOk},
      {0, kUnlock, 0, 10, kDosLockViolation},  // no longer held
      {1, kLock, 0, 10, kDosOk},               // free again for the other handle
      {0, kLock, 12, 1, kDosLockViolation},    // [10,15) is still held
      {1, kLock, 12, 1, kDosAccessDenied},
      {0, kUnlock, 10, 5, kDosOk},
      {1, kLock, 10, 5, kDosOk},
      {0, kLock, 1000, 0, kDosInvalidFunction},  // an empty range would mean "to the end"
      {2, kLock, 100, 1, kDosOk},                // a read-only handle locks too
      {0, kLock, 100, 1, kDosAccessDenied},
      {0, kLock, 1 << 20, 4096, kDosOk},  // ranges past the end of the file are lockable
  };
  int index = 0;
  for (const Step& s : steps) {
    File& f = *handles[s.handle];
    int got = s.op == kLock ? f.Lock(s.offset, s.length) : f.Unlock(s.offset, s.length);
    EXPECT_EQ(got, s.error) << "step " << index << ": handle " << s.handle
                            << (s.op == kLock ? " lock " : " unlock ") << s.offset << "+" << s.length;
    ++index;
  }
  // Closing a handle releases everything it held.
  handles[1].reset();
  handles[2].reset();
  EXPECT_EQ(handles[0]->Lock(0, 200), kDosOk);
}

TYPED_TEST(FileSystemBehaviour, RelativePathsAndTheCurrentDirectory) {
  FileSystem& fs = this->fs();
  ASSERT_EQ(fs.MakeDir("MixedCase"), kDosOk);  // relative to C:\, the current directory
  ASSERT_EQ(fs.MakeDir("C:\\MIXEDCASE\\NODE1"), kDosOk);
  ASSERT_EQ(fs.ChangeDir("C:\\mixedcase\\node1"), kDosOk);
  std::string cwd;
  ASSERT_EQ(fs.GetCurrentDir(cwd), kDosOk);
  EXPECT_EQ(cwd, "C:\\MixedCase\\NODE1");  // the stored case, not the case asked for

  this->Put("Work.Txt", "w");
  EXPECT_TRUE(fs.Exists("C:\\MIXEDCASE\\NODE1\\WORK.TXT"));
  EXPECT_EQ(this->Get("..\\..\\DATA\\FILE.DAT"), "hello");
  EXPECT_EQ(this->Get("..\\..\\..\\..\\DATA\\FILE.DAT"), "hello");  // ".." stops at the root
  EXPECT_EQ(this->Get("\\DATA\\FILE.DAT"), "hello");
  EXPECT_EQ(fs.RemoveDir("C:\\MIXEDCASE\\NODE1"), kDosCurrentDirectory);

  ASSERT_EQ(fs.ChangeDir("..\\.."), kDosOk);
  ASSERT_EQ(fs.GetCurrentDir(cwd), kDosOk);
  EXPECT_EQ(cwd, "C:\\");
  EXPECT_EQ(fs.Delete("MIXEDCASE\\NODE1\\WORK.TXT"), kDosOk);
  EXPECT_EQ(fs.RemoveDir("MIXEDCASE\\NODE1"), kDosOk);
  EXPECT_FALSE(fs.DirExists("C:\\MIXEDCASE\\NODE1"));
}

TYPED_TEST(FileSystemBehaviour, NamesKeepTheirCaseAndMatchIgnoringIt) {
  FileSystem& fs = this->fs();
  this->Put("C:\\DATA\\Log.Txt", "first");
  this->Put("C:\\DATA\\LOG.TXT", "second");  // the same file, truncated
  EXPECT_EQ(this->Get("c:\\data\\log.txt"), "second");
  EXPECT_EQ(fs.Rename("C:\\DATA\\Log.Txt", "C:\\DATA\\LOG.TXT"), kDosOk);  // a change of case only
  EXPECT_EQ(this->Get("C:\\DATA\\LOG.TXT"), "second");
  EXPECT_NE(fs.ToNative("C:\\DATA\\log.txt").find("LOG.TXT"), std::string::npos);
  EXPECT_NE(fs.ToNative("C:\\DATA\\New.Txt").find("New.Txt"), std::string::npos);
}

}  // namespace
}  // namespace qv::platform
