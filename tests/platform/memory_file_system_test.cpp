// What only the in-memory file system has: a disk that fills up, drives that
// exist only when added, and the inspection helpers tests of other modules use.
// Its common behaviour is checked against the real disk in
// file_system_behaviour_test.cpp.
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

TEST(MemoryFs, AFullDiskTakesWhatFitsAndReportsAShortWrite) {
  MemoryFileSystem fs;
  ASSERT_EQ(fs.WriteAll("C:\\A.DAT", "12345"), kDosOk);
  fs.SetCapacity(8);
  EXPECT_EQ(fs.FreeSpace("C:\\"), 3);
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.Open("C:\\A.DAT", kModeSharedReadWrite, f), kDosOk);
  ASSERT_EQ(f->Seek(3), kDosOk);
  EXPECT_EQ(f->Write("abcdefg", 7), kDosDiskFull);  // overwriting 2 bytes is free, 3 more fit
  EXPECT_EQ(f->Tell(), 8u);
  EXPECT_EQ(fs.ReadText("C:\\A.DAT"), "123abcde");
  EXPECT_EQ(f->Write("z", 1), kDosDiskFull);
  ASSERT_EQ(f->Seek(100), kDosOk);
  EXPECT_EQ(f->Truncate(), kDosDiskFull);
  ASSERT_EQ(f->Seek(0), kDosOk);
  ASSERT_EQ(f->Write("Z", 1), kDosOk);  // overwriting needs no space
  EXPECT_EQ(fs.FreeSpace("C:\\"), 0);
  f.reset();
  ASSERT_EQ(fs.Delete("C:\\A.DAT"), kDosOk);
  EXPECT_EQ(fs.UsedBytes(), 0u);
}

TEST(MemoryFs, DeletedFileLivesOnThroughOpenHandles) {
  MemoryFileSystem fs;
  ASSERT_EQ(fs.WriteAll("C:\\A.DAT", "data"), kDosOk);
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.Open("C:\\A.DAT", kModeSharedRead, f), kDosOk);
  EXPECT_EQ(fs.OpenFileCount(), 1);
  ASSERT_EQ(fs.Delete("C:\\A.DAT"), kDosOk);
  EXPECT_FALSE(fs.Exists("C:\\A.DAT"));
  char buf[8];
  std::size_t got = 0;
  ASSERT_EQ(f->Read(buf, sizeof buf, got), kDosOk);
  EXPECT_EQ(std::string(buf, got), "data");
  EXPECT_EQ(fs.UsedBytes(), 4u);
  f.reset();
  EXPECT_EQ(fs.OpenFileCount(), 0);
  EXPECT_EQ(fs.UsedBytes(), 0u);
}

TEST(MemoryFs, DrivesAndInspection) {
  MemoryFileSystem fs;
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.Create("D:\\X", f), kDosInvalidDrive);
  fs.AddDrive('d');
  ASSERT_EQ(fs.MakeDirs("D:\\NODELIST\\Sub"), kDosOk);
  ASSERT_EQ(fs.WriteAll("D:\\NODELIST\\b.txt", "b"), kDosOk);
  ASSERT_EQ(fs.WriteAll("D:\\NODELIST\\A.TXT", "a"), kDosOk);
  EXPECT_EQ(fs.List("d:\\nodelist"), (std::vector<std::string>{"A.TXT", "b.txt", "Sub"}));
  EXPECT_EQ(fs.Rename("D:\\NODELIST\\A.TXT", "C:\\A.TXT"), kDosNotSameDevice);
  EXPECT_EQ(fs.ToNative("d:\\nodelist\\SUB\\new.dat"), "D:\\NODELIST\\Sub\\new.dat");

  // Changing to a directory of another drive makes that drive current, as the
  // process's one current directory does on the disk.
  ASSERT_EQ(fs.ChangeDir("D:\\NODELIST"), kDosOk);
  EXPECT_EQ(fs.ReadText("b.txt"), "b");
  EXPECT_EQ(fs.ReadText("C:A.TXT"), "");  // C's root, where there is no A.TXT
  EXPECT_EQ(fs.ReadText("nothing"), "");
  EXPECT_EQ(fs.SetReadOnly("MISSING", true), kDosFileNotFound);
}

}  // namespace
}  // namespace qv::platform
