// What only the real disk shows: case matching against existing entries, the
// current directory in DOS form, and locks between processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory mapped as drive C, with its subdirectory Data also mapped as
// D. The roots overlap on purpose: the same file can be reached through both drives.
class RealFsTest : public ::testing::Test {
 protected:
  RealFsTest() : drives_("QVDRIVES", "C=" + dir_.str() + ";D=" + (dir_ / "Data").string()) {
    fs::create_directories(dir_ / "Data" / "Sub");
    test::WriteBytes(dir_ / "Data" / "Users.DAT", {1, 2, 3});
  }

  // Must stay declared before drives_, whose initializer reads the path; members are built in this
  // order and destroyed in reverse.
  test::TempDir dir_;
  test::ScopedEnv drives_;
  // One shared object, not a fresh one for each test. It follows QVDRIVES as it stands when
  // called, which lets tests replace the map halfway.
  FileSystem& fs_ = RealFs();
};

TEST_F(RealFsTest, MatchesExistingComponentsIgnoringCase) {
  const std::string users = (dir_ / "Data" / "Users.DAT").string();
  // The disk has "Data" and "Users.DAT"; the result carries that spelling, not the caller's.
  EXPECT_EQ(fs_.ToNative("C:\\DATA\\USERS.DAT"), users);
  EXPECT_EQ(fs_.ToNative("c:/data/users.dat"), users);
  EXPECT_EQ(fs_.ToNative("D:\\users.dat"), users);
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_.Open("C:\\DATA\\USERS.DAT", kModeSharedRead, f), kDosOk);
  std::uint64_t size = 0;
  EXPECT_EQ(f->Size(size), kDosOk);
  EXPECT_EQ(size, 3u);

  // A new file takes the case written, in the directory as it exists.
  ASSERT_EQ(fs_.Create("C:\\DATA\\SUB\\NewFile.Txt", f), kDosOk);
  EXPECT_TRUE(fs::exists(dir_ / "Data" / "Sub" / "NewFile.Txt"));
  // "data" matches the existing Data, while NEWDIR has no match and keeps its case.
  ASSERT_EQ(fs_.MakeDir("C:\\data\\NEWDIR"), kDosOk);
  EXPECT_TRUE(fs::is_directory(dir_ / "Data" / "NEWDIR"));
}

TEST_F(RealFsTest, ExactNameWinsOverCaseVariants) {
  test::WriteBytes(dir_ / "abc", {'l'});
  test::WriteBytes(dir_ / "ABC", {'u'});
  EXPECT_EQ(fs_.ToNative("C:\\abc"), (dir_ / "abc").string());
  EXPECT_EQ(fs_.ToNative("C:\\ABC"), (dir_ / "ABC").string());
  // 'A' (0x41) sorts before 'a' (0x61), so ABC is chosen over abc.
  EXPECT_EQ(fs_.ToNative("C:\\Abc"), (dir_ / "ABC").string());  // no exact match: first in byte order
}

TEST_F(RealFsTest, CurrentDirectoryRoundTripsThroughTheMap) {
  test::ScopedCwd cwd(dir_.str());
  std::string dos;
  ASSERT_EQ(fs_.GetCurrentDir(dos), kDosOk);
  EXPECT_EQ(dos, "C:\\");

  // A relative path starts from the process's current directory, here the root of C.
  ASSERT_EQ(fs_.ChangeDir("DATA\\SUB"), kDosOk);
  EXPECT_EQ(fs::current_path(), dir_ / "Data" / "Sub");
  ASSERT_EQ(fs_.GetCurrentDir(dos), kDosOk);
  EXPECT_EQ(dos, "D:\\Sub");  // the longest mapped root holding it
  EXPECT_TRUE(fs_.Exists("..\\USERS.DAT"));
  EXPECT_TRUE(fs_.Exists("\\USERS.DAT"));  // root of the current drive D

  ASSERT_EQ(fs_.ChangeDir("C:\\"), kDosOk);
  // dos still holds "D:\Sub", so this shows that a reported directory can be given back to
  // ChangeDir, even from another drive.
  ASSERT_EQ(fs_.ChangeDir(dos), kDosOk);
  EXPECT_EQ(fs::current_path(), dir_ / "Data" / "Sub");
}

TEST_F(RealFsTest, WithoutMapNativePathsStandForThemselves) {
  // nullopt removes the variable for this scope, which is a different case from a malformed map.
  test::ScopedEnv no_map("QVDRIVES", std::nullopt);
  test::ScopedCwd cwd((dir_ / "Data").string());
  std::string dos;
  ASSERT_EQ(fs_.GetCurrentDir(dos), kDosOk);
  std::string expected = (dir_ / "Data").string();
  // The DOS form without a map is the native path with its slashes turned round, and no drive
  // letter in front.
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(dos, expected);
  // Case is still ignored without a map: users.dat finds Users.DAT.
  EXPECT_TRUE(fs_.Exists(dos + "\\users.dat"));
  EXPECT_TRUE(fs_.Exists((dir_ / "Data" / "Users.DAT").string()));
  std::unique_ptr<File> f;
  // With no map even C is unknown, so the existing file is not found through it.
  EXPECT_EQ(fs_.Open("C:\\DATA\\USERS.DAT", kModeSharedRead, f), kDosInvalidDrive);
  EXPECT_EQ(fs_.Open("E:\\X", kModeSharedRead, f), kDosInvalidDrive);
  EXPECT_EQ(fs_.FreeSpace("E:\\"), -1);
  // None of these directories exists, yet the free space is still answered.
  EXPECT_GT(fs_.FreeSpace("NOT\\YET\\THERE"), 0);
}

TEST_F(RealFsTest, FullDiskAndBadDriveMapGiveDosErrors) {
  {
    test::ScopedEnv no_map("QVDRIVES", std::nullopt);
    std::unique_ptr<File> full;
    // On Linux, /dev/full opens normally but fails every write for lack of space, so the error can
    // be tested without filling a disk.
    ASSERT_EQ(fs_.Open("/dev/full", kOpenWrite, full), kDosOk);
    EXPECT_EQ(full->Write("x", 1), kDosDiskFull);
  }
  // A colon stands where the map needs '=', so the entry cannot be read.
  test::ScopedEnv bad("QVDRIVES", "C:" + dir_.str());
  std::string problem;
  EXPECT_FALSE(CheckDriveMapEnvironment(problem));
  EXPECT_NE(problem.find("QVDRIVES"), std::string::npos);
  std::unique_ptr<File> f;
  // A malformed map makes the drive invalid; it does not fall back to some default root.
  EXPECT_EQ(fs_.Open("C:\\DATA\\USERS.DAT", kModeSharedRead, f), kDosInvalidDrive);
}

TEST_F(RealFsTest, DataIsReadOnlyFromRegularFiles) {
  // A FIFO would block the open or every read; /dev/zero never ends. Both
  // are refused at once, as a missing file is; written alone, a device is
  // fine (the printer).
  ASSERT_EQ(::mkfifo((dir_ / "NMAIL.BBS").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir_ / "NODELIST.TXT");
  for (const char* name : {"C:\\NMAIL.BBS", "C:\\NODELIST.TXT"}) {
    SCOPED_TRACE(name);
    for (std::uint8_t mode : {kModeSharedRead, kModeSharedReadWrite}) {
      std::unique_ptr<File> f;
      EXPECT_EQ(fs_.Open(name, mode, f), kDosFileNotFound);
      EXPECT_EQ(f, nullptr);
    }
  }
  std::unique_ptr<File> printer;
  EXPECT_EQ(fs_.Open("/dev/null", kOpenWrite, printer), kDosOk);
  std::unique_ptr<File> dir;
  EXPECT_EQ(fs_.Open("C:\\DATA", kModeSharedRead, dir), kDosAccessDenied);
  // Refused as missing, they are no file to create over either: a creator
  // would write its data into them, and remove them when that failed.
  for (const char* name : {"C:\\NMAIL.BBS", "C:\\NODELIST.TXT"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<File> f;
    EXPECT_EQ(fs_.Create(name, f), kDosAccessDenied);
    EXPECT_EQ(f, nullptr);
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "NMAIL.BBS"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "NODELIST.TXT"));
}

TEST_F(RealFsTest, OpensAreCloseOnExecAndRenameNeverReplaces) {
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_.Open("C:\\DATA\\USERS.DAT", kModeSharedReadWrite, f), kDosOk);
  bool cloexec_on_all = true;
  // Each entry here is a link from a descriptor number to its open file, so comparing targets
  // finds the descriptor hidden inside f.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    std::error_code ec;
    // The error code overload does not throw: an entry that cannot be read gives an empty path and
    // matches nothing.
    if (fs::read_symlink(entry.path(), ec) == dir_ / "Data" / "Users.DAT") {
      cloexec_on_all = cloexec_on_all && (fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
  }
  EXPECT_TRUE(cloexec_on_all);

  test::WriteBytes(dir_ / "OTHER.DAT", {9});
  EXPECT_EQ(fs_.Rename("C:\\OTHER.DAT", "C:\\DATA\\USERS.DAT"), kDosFileExists);
  // The refused rename must also leave the target's three bytes as they were.
  EXPECT_EQ(test::ReadBytes(dir_ / "Data" / "Users.DAT"), (std::vector<unsigned char>{1, 2, 3}));
  // A rename that only changes the case renames the entry on disk.
  ASSERT_EQ(fs_.Rename("C:\\OTHER.DAT", "C:\\other.dat"), kDosOk);
  EXPECT_TRUE(fs::exists(dir_ / "other.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "OTHER.DAT"));
}

TEST_F(RealFsTest, RemovingTheCurrentDirectoryIsRefused) {
  test::ScopedCwd cwd((dir_ / "Data" / "Sub").string());
  // Sub is empty and Linux itself would remove it, so the refusal has to come from the file system
  // class. It also holds when the directory is named through C rather than D.
  EXPECT_EQ(fs_.RemoveDir("C:\\DATA\\SUB"), kDosCurrentDirectory);
  EXPECT_TRUE(fs::is_directory(dir_ / "Data" / "Sub"));
}

// A lock is seen by another process as access denied, and dies with the
// process that held it.
TEST_F(RealFsTest, LocksConflictAcrossProcessesAndDieWithTheirHolder) {
  const std::string path = "C:\\DATA\\USERS.DAT";
  std::unique_ptr<File> mine;
  ASSERT_EQ(fs_.Open(path, kModeSharedReadWrite, mine), kDosOk);
  // Covers bytes 0 to 9: the arguments are offset and length.
  ASSERT_EQ(mine->Lock(0, 10), kDosOk);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    std::unique_ptr<File> theirs;
    char report = 'F';
    // Byte 5 lies inside the parent's range and must be denied; bytes 20 to 24 are free and become
    // the child's lock.
    if (RealFs().Open(path, kModeSharedReadWrite, theirs) == kDosOk &&
        theirs->Lock(5, 1) == kDosAccessDenied && theirs->Lock(20, 5) == kDosOk) {
      report = 'R';
    }
    (void)!write(pipe_fds[1], &report, 1);
    for (;;) pause();  // hold the lock until killed
  }
  // Without this the parent would hold a write end itself, and the read below would block forever
  // if the child died before reporting.
  close(pipe_fds[1]);
  char report = 0;
  // Blocks until the child has tried its locks, so the checks below cannot run too early.
  ASSERT_EQ(read(pipe_fds[0], &report, 1), 1);
  close(pipe_fds[0]);
  EXPECT_EQ(report, 'R') << "the child saw no conflict with the parent's lock";
  EXPECT_EQ(mine->Lock(20, 5), kDosAccessDenied);
  // Bytes 24 to 33 share only byte 24 with the child's range; one common byte is enough for a
  // conflict.
  EXPECT_EQ(mine->Lock(24, 10), kDosAccessDenied);

  kill(child, SIGKILL);
  int status = 0;
  // Waiting for the child makes sure it has ended, and its lock with it, before the range is tried
  // again.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(mine->Lock(20, 5), kDosOk);
}

// True when /proc/locks shows a waiter queued on a lock of inode `ino`.
bool SomeoneWaitsOn(ino_t ino) {
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// A lock held by another process is waited for in the kernel's queue and
// taken when it is released; while it stays held the wait ends at its
// deadline with access denied.
TEST_F(RealFsTest, LockWaitQueuesForARangeHeldElsewhereUntilReleasedOrTheDeadline) {
  const std::string path = "C:\\DATA\\USERS.DAT";
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "Data" / "Users.DAT").c_str(), &st), 0);
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<File> theirs;
    char report = 'F';
    if (RealFs().Open(path, kModeSharedReadWrite, theirs) == kDosOk && theirs->Lock(0, 10) == kDosOk)
      report = 'L';
    (void)!write(to_parent[1], &report, 1);
    char go = 0;
    (void)!read(to_child[0], &go, 1);
    // Release only once the parent is queued (or after 5 s, reported).
    report = 'N';
    for (int i = 0; i < 5000 && report == 'N'; ++i) {
      if (SomeoneWaitsOn(st.st_ino))
        report = 'W';
      else
        usleep(1000);
    }
    theirs->Unlock(0, 10);
    (void)!write(to_parent[1], &report, 1);
    for (;;) pause();
  }
  char report = 0;
  ASSERT_EQ(read(to_parent[0], &report, 1), 1);
  ASSERT_EQ(report, 'L');

  std::unique_ptr<File> mine;
  ASSERT_EQ(fs_.Open(path, kModeSharedReadWrite, mine), kDosOk);
  EXPECT_EQ(mine->LockWait(5, 1, 0), kDosAccessDenied);  // one attempt
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(mine->LockWait(5, 1, 30), kDosAccessDenied);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(30));
  EXPECT_LT(waited, std::chrono::seconds(5));               // the deadline ended it
  EXPECT_EQ(mine->LockWait(20, 5, 30), kDosOk);             // a free range: at once
  EXPECT_EQ(mine->LockWait(22, 1, 30), kDosLockViolation);  // overlaps its own

  ASSERT_EQ(write(to_child[1], "g", 1), 1);
  EXPECT_EQ(mine->LockWait(0, 10, 20000), kDosOk);
  ASSERT_EQ(read(to_parent[0], &report, 1), 1);
  EXPECT_EQ(report, 'W') << "the wait was not queued on the lock";
  EXPECT_EQ(mine->Unlock(0, 10), kDosOk);  // held in the table as well

  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

}  // namespace
}  // namespace qv::platform
