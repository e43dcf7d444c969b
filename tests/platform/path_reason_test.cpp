// "PATH: reason" for file errors: what the real file system notes about a
// failure, and what a report makes of a DOS code when nothing was noted.
#include "platform/path_reason.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

class PathReasonTest : public ::testing::Test {
 protected:
  PathReasonTest() : drives_("QVDRIVES", "C=" + dir_.str()) {
    fs::create_directories(dir_ / "Data" / "Sub");
    test::WriteBytes(dir_ / "Data" / "Users.DAT", {1, 2, 3});
    test::WriteBytes(dir_ / "Data" / "ReadOnly.DAT", {1});
    fs::permissions(dir_ / "Data" / "ReadOnly.DAT", fs::perms::owner_read | fs::perms::group_read);
  }
  std::string Native(const char* rel) { return (dir_ / rel).string(); }

  test::TempDir dir_;
  test::ScopedEnv drives_;
  FileSystem& fs_ = RealFs();
};

TEST_F(PathReasonTest, RealFailuresNameTheNativePathAndTheSystemsReason) {
  std::unique_ptr<File> f;
  struct Case {
    const char* what;
    std::function<int()> op;
    int code;
    const char* dos_path;
    std::string detail;
  } const cases[] = {
      {"missing file", [&] { return fs_.Open("C:\\DATA\\NOPE.DAT", kModeSharedRead, f); }, kDosFileNotFound,
       "C:\\DATA\\NOPE.DAT", Native("Data/NOPE.DAT") + ": No such file or directory"},
      {"missing directory", [&] { return fs_.Open("C:\\NODIR\\X.DAT", kModeSharedRead, f); },
       kDosPathNotFound, "C:\\NODIR\\X.DAT", Native("NODIR/X.DAT") + ": No such file or directory"},
      {"a directory", [&] { return fs_.Open("C:\\DATA\\SUB", kModeSharedReadWrite, f); }, kDosAccessDenied,
       "C:\\DATA\\SUB", Native("Data/Sub") + ": Is a directory"},
      // The name as it exists on the disk, whatever case the DOS path has.
      {"taken name", [&] { return fs_.CreateNew("C:\\DATA\\USERS.DAT", f); }, kDosFileExists,
       "C:\\DATA\\USERS.DAT", Native("Data/Users.DAT") + ": File exists"},
      // A DOS rule, not the kernel, refuses this one (root could delete it).
      {"read-only file", [&] { return fs_.Delete("C:\\DATA\\READONLY.DAT"); }, kDosAccessDenied,
       "C:\\DATA\\READONLY.DAT", Native("Data/ReadOnly.DAT") + ": Permission denied"},
      {"directory not empty", [&] { return fs_.RemoveDir("C:\\DATA"); }, kDosAccessDenied, "C:\\DATA",
       Native("Data") + ": Directory not empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.op(), c.code);
    EXPECT_EQ(FileErrorDetail(c.dos_path, c.code), c.detail);
  }
}

TEST_F(PathReasonTest, AnOpenFileNotesItsOwnPath) {
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_.Open("C:\\DATA\\USERS.DAT", kModeSharedRead, f), kDosOk);
  EXPECT_EQ(f->Write("x", 1), kDosAccessDenied);
  EXPECT_EQ(LastOsError().native_path(), Native("Data/Users.DAT"));
  EXPECT_EQ(FileErrorDetail("C:\\DATA\\USERS.DAT", kDosAccessDenied),
            Native("Data/Users.DAT") + ": Permission denied");
  // A call that succeeds clears the note.
  std::size_t got = 0;
  char buf[3];
  ASSERT_EQ(f->Read(buf, 3, got), kDosOk);
  EXPECT_EQ(LastOsError().err, 0);
}

TEST_F(PathReasonTest, WithoutANoteForThePathTheDosCodeGivesTheReason) {
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_.Open("C:\\DATA\\NOPE.DAT", kModeSharedRead, f), kDosFileNotFound);
  // The note is about NOPE.DAT: a report about another file does not borrow it.
  EXPECT_EQ(FileErrorDetail("C:\\DATA\\USERS.DAT", kDosDiskFull),
            Native("Data/Users.DAT") + ": No space left on device");
  EXPECT_EQ(FileErrorDetail("C:\\DATA\\USERS.DAT", kShortReadCode),
            Native("Data/Users.DAT") + ": the file ends before the data asked for");
  EXPECT_EQ(FileErrorDetail("C:\\DATA\\USERS.DAT", 9999), Native("Data/Users.DAT") + ": DOS error 9999");
  // A drive the map does not know has no native path: the DOS path stands.
  EXPECT_EQ(FileErrorDetail("Q:\\X.DAT", kDosPathNotFound), "Q:\\X.DAT: No such file or directory");

  // The same under the in-memory file system of the tests.
  MemoryFileSystem mem;
  ScopedFs use(mem);
  EXPECT_EQ(FileErrorDetail("C:\\NOFILE.DAT", kDosFileNotFound),
            mem.ToNative("C:\\NOFILE.DAT") + ": No such file or directory");
}

}  // namespace
}  // namespace qv::platform
