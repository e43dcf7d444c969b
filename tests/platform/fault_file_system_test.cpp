// The fault-injecting file system: counting, failing the Nth operation, and
// the sweep that crash tests run with it.
#include "platform/fault_file_system.h"

#include <gtest/gtest.h>

#include "platform/memory_file_system.h"

namespace qv::platform {
namespace {

// A small updater in the style of the program's record files: open, lock the
// record, seek, write it in two pieces, sync, unlock. Returns the first error.
int UpdateRecord(FileSystem& fs, const char* text) {
  std::unique_ptr<File> f;
  if (int err = fs.Open("C:\\REC.DAT", kModeSharedReadWrite, f)) return err;
  if (int err = f->Lock(4, 4)) return err;
  if (int err = f->Seek(4)) return err;
  if (int err = f->Write(text, 2)) return err;
  if (int err = f->Write(text + 2, 2)) return err;
  if (int err = f->Sync()) return err;
  return f->Unlock(4, 4);
}

class FaultFsTest : public ::testing::Test {
 protected:
  FaultFsTest() { EXPECT_EQ(memory_.WriteAll("C:\\REC.DAT", "....----"), kDosOk); }

  MemoryFileSystem memory_;
  FaultFileSystem faults_{memory_};
};

TEST_F(FaultFsTest, CountsEveryOperationByKind) {
  ASSERT_EQ(UpdateRecord(faults_, "ABCD"), kDosOk);
  EXPECT_EQ(memory_.ReadText("C:\\REC.DAT"), "....ABCD");
  EXPECT_EQ(faults_.Count(FsOp::kOpen), 1u);
  EXPECT_EQ(faults_.Count(FsOp::kLock), 1u);
  EXPECT_EQ(faults_.Count(FsOp::kSeek), 1u);
  EXPECT_EQ(faults_.Count(FsOp::kWrite), 2u);
  EXPECT_EQ(faults_.Count(FsOp::kSync), 1u);
  EXPECT_EQ(faults_.Count(FsOp::kUnlock), 1u);
  EXPECT_EQ(faults_.Count(FsOp::kAny), 7u);
  EXPECT_FALSE(faults_.fired());
}

TEST_F(FaultFsTest, FailsTheNthWriteOnlyAndDoesNothingThen) {
  faults_.FailNth(FsOp::kWrite, 2, kDosDiskFull);
  EXPECT_EQ(UpdateRecord(faults_, "ABCD"), kDosDiskFull);
  EXPECT_TRUE(faults_.fired());
  EXPECT_EQ(memory_.ReadText("C:\\REC.DAT"), "....AB--");  // the first piece only
  EXPECT_EQ(memory_.OpenFileCount(), 0);
  // Counted from the moment of arming; once struck, later writes pass.
  EXPECT_EQ(UpdateRecord(faults_, "WXYZ"), kDosOk);
  EXPECT_EQ(memory_.ReadText("C:\\REC.DAT"), "....WXYZ");
}

TEST_F(FaultFsTest, SweepFailsEachOperationOfACompleteRunInTurn) {
  ASSERT_EQ(UpdateRecord(faults_, "ABCD"), kDosOk);
  const std::uint64_t total = faults_.Count(FsOp::kAny);
  for (std::uint64_t n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("failing operation " + std::to_string(n));
    ASSERT_EQ(memory_.WriteAll("C:\\REC.DAT", "....----"), kDosOk);
    faults_.ResetCounts();
    faults_.FailNth(FsOp::kAny, n, kDosWriteFault, /*sticky=*/true);
    const int result = UpdateRecord(faults_, "ABCD");
    EXPECT_EQ(faults_.fired(), n <= total);
    EXPECT_EQ(result, n <= total ? kDosWriteFault : kDosOk);
    // What reached the file is a prefix of the run: never bytes of a later
    // write without the earlier one.
    const std::string text = memory_.ReadText("C:\\REC.DAT");
    EXPECT_TRUE(text == "....----" || text == "....AB--" || text == "....ABCD") << text;
    EXPECT_EQ(text == "....ABCD", n > 5);  // the second write is operation 5
  }
  // After a sticky strike nothing gets through until disarmed.
  faults_.FailNth(FsOp::kOpen, 1, kDosTooManyOpenFiles, /*sticky=*/true);
  EXPECT_EQ(UpdateRecord(faults_, "ABCD"), kDosTooManyOpenFiles);
  EXPECT_EQ(faults_.Delete("C:\\REC.DAT"), kDosTooManyOpenFiles);
  faults_.Disarm();
  EXPECT_EQ(faults_.Delete("C:\\REC.DAT"), kDosOk);
}

}  // namespace
}  // namespace qv::platform
