// NODEINFO.DAT: creation, completion of a short file, record numbering, the
// locked update, every failure path, and several processes updating at once.
#include "data/nodeinfo.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/isam/isam.h"
#include "platform/clock.h"
#include "platform/fault_file_system.h"
#include "platform/memory_file_system.h"
#include "testsupport/recording_reporter.h"
#include "testsupport/temp_dir.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {
namespace {

using platform::FsOp;
constexpr const char* kName = "C:\\BBS\\NODEINFO.DAT";
constexpr std::size_t kRec = kNodeInfoRecSize;
// Packed record fields are compared as +field: the unary plus reads them by
// value, where gtest would bind a misaligned reference.

std::vector<std::uint8_t> RecordBytes(const std::vector<std::uint8_t>& file, int rec) {
  // Half open, so record 1 covers bytes 241 to 481 of the file.
  return {file.begin() + rec * kRec, file.begin() + (rec + 1) * kRec};
}

// Gives a record's raw bytes, so a test can compare it whole, including fields it does not name.
template <class R>
std::vector<std::uint8_t> BytesOf(const R& r) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
  return {p, p + sizeof(R)};
}

class NodeInfoTest : public ::testing::Test {
 protected:
  // Prepares an empty directory and a running engine but no file: each test seeds its own or lets
  // OpenNodeInfoFile create one.
  void SetUp() override {
    ResetVisitState();
    Data().NodeInfo.Reset();
    Data().File.Reset();
    IsamResetEngine();
    ASSERT_GT(BTInitIsam(MsNet, 0x40000000, 0), 0);
    ASSERT_EQ(mem.MakeDirs("C:\\BBS"), 0);
    Visit().MqConfig.NodeInfoPath = "C:\\BBS\\";
  }
  void TearDown() override {
    Data().NodeInfo.Reset();
    IsamResetEngine();
  }

  std::vector<std::uint8_t> File() {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(mem.ReadAll(kName, bytes));
    return bytes;
  }

  // A file of `records` records, record r filled with the byte r + 1.
  void Seed(int records) {
    // The fill value is cut to a byte, so it identifies a record only up to record 254; record 255
    // is filled with 0 and later ones repeat. Tests that tell records apart by their fill stay
    // within 252 records.
    std::vector<std::uint8_t> bytes(records * kRec);
    for (int r = 0; r < records; ++r)
      std::fill_n(bytes.begin() + r * kRec, kRec, static_cast<std::uint8_t>(r + 1));
    ASSERT_EQ(mem.WriteAll(kName, bytes), 0);
  }

  platform::MemoryFileSystem mem;
  platform::ScopedFs scoped_fs{mem};
  platform::FakeClock clock{45000, 36000};
  platform::ScopedClock scoped_clock{clock};
  test::RecordingReporter reporter;
};

TEST_F(NodeInfoTest, FirstStartCreatesACompleteFileOfFreshRecords) {
  OpenNodeInfoFile();
  const auto bytes = File();
  // 252 records of 241 bytes: the master record and nodes 0 to 250.
  ASSERT_EQ(bytes.size(), 60732u);

  TMasterInfo master;
  std::memcpy(&master, bytes.data(), kRec);
  EXPECT_EQ(master.VersionId, "4.00");
  EXPECT_EQ(+master.TempReset.D, 45000);
  EXPECT_EQ(+master.TempReset.T, 36000);
  TMasterInfo expected_master;
  // Filled under the same fake clock as the file, so the time stamps agree and the records can be
  // compared byte for byte.
  InitMasterInfoRec(expected_master);
  EXPECT_EQ(RecordBytes(bytes, 0), BytesOf(expected_master));

  TNodeInfo node;
  std::memcpy(&node, bytes.data() + kRec, kRec);
  EXPECT_EQ(+node.LockConf1, -1);
  EXPECT_EQ(+node.LockConf2, -1);
  EXPECT_EQ(node.PrevCaller, "Initialized");
  EXPECT_EQ(+node.PrevLogOff.D, 45000);
  EXPECT_EQ(+node.PrevLogOff.T, 36000);
  EXPECT_EQ(+node.nFlags, niScreenWrite);
  EXPECT_EQ(node.NodeStatus, nsDown);
  EXPECT_EQ(node.SysWindow, swOrigWindow);
  EXPECT_EQ(+node.UserID, 0);
  // Record 1 was checked field by field above, so it serves as the model for the remaining nodes.
  for (int r = 2; r < kNodeInfoRecords; ++r) ASSERT_EQ(RecordBytes(bytes, r), RecordBytes(bytes, 1)) << r;
  EXPECT_TRUE(Data().NodeInfo.NodeInfoFile.IsOpen());
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(NodeInfoTest, AShortFileIsCompletedAndKeepsItsMasterRecord) {
  Seed(100);
  OpenNodeInfoFile();
  const auto bytes = File();
  ASSERT_EQ(bytes.size(), 60732u);
  EXPECT_EQ(RecordBytes(bytes, 0), std::vector<std::uint8_t>(kRec, 1));
  TNodeInfo fresh;
  InitNodeInfoRec(fresh);
  // The loop starts at record 1, not at 100: the node records that were already there are replaced
  // by fresh ones too, and only the master survives a completion.
  for (int r = 1; r < kNodeInfoRecords; ++r) ASSERT_EQ(RecordBytes(bytes, r), BytesOf(fresh)) << r;
  // Opening also loads the master record into the visit's own copy.
  EXPECT_EQ(BytesOf(Visit().MInfo), std::vector<std::uint8_t>(kRec, 1));
}

TEST_F(NodeInfoTest, AFileWithoutAWholeMasterRecordGetsAFreshOne) {
  // An empty file and one of 100 bytes both fall short of the 241 bytes of a master record, so
  // there is nothing to keep.
  for (std::size_t size : {std::size_t{0}, std::size_t{100}}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(mem.WriteAll(kName, std::vector<std::uint8_t>(size, 0xAA)), 0);
    OpenNodeInfoFile();
    const auto bytes = File();
    ASSERT_EQ(bytes.size(), 60732u);
    TMasterInfo fresh;
    InitMasterInfoRec(fresh);
    EXPECT_EQ(RecordBytes(bytes, 0), BytesOf(fresh));
    // Closed here so that the next size is written and opened from the start.
    CloseNodeInfoFile();
  }
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(NodeInfoTest, ALongerFileIsUsedAsItIs) {
  // Eight records more than a complete file has; they must be neither cut off nor rewritten.
  Seed(260);
  const auto before = File();
  OpenNodeInfoFile();
  EXPECT_EQ(File(), before);
}

TEST_F(NodeInfoTest, NodeNIsRecordNPlusOne) {
  // Record r holds the byte r + 1, so the value read shows which record was hit: node 0 is record
  // 1 and reads 2, node 250 is record 251 and reads 252.
  Seed(252);
  OpenNodeInfoFile();
  TNodeInfo n;
  ReadNodeInfo(0, n, false);
  EXPECT_EQ(BytesOf(n), std::vector<std::uint8_t>(kRec, 2));
  ReadNodeInfo(250, n, false);
  EXPECT_EQ(BytesOf(n), std::vector<std::uint8_t>(kRec, 252));

  // ReadNInfo and WriteNInfo take their record from NodeId, so this points them at the last node,
  // record 251.
  Visit().MqConfig.NodeId = 250;
  ReadNInfo(true);
  Visit().NInfo.CallersName = "Ann Example";
  WriteNInfo();
  ReadMInfo(true);
  Visit().MInfo.TotalCalls = 77;
  WriteMInfo();
  const auto bytes = File();
  TNodeInfo stored;
  std::memcpy(&stored, bytes.data() + 251 * kRec, kRec);
  EXPECT_EQ(stored.CallersName, "Ann Example");
  EXPECT_EQ(RecordBytes(bytes, 250), std::vector<std::uint8_t>(kRec, 251));  // node 249 untouched
  TMasterInfo master;
  std::memcpy(&master, bytes.data(), kRec);
  EXPECT_EQ(+master.TotalCalls, 77);
}

TEST_F(NodeInfoTest, ALockedReadHoldsTheRecordUntilTheWrite) {
  OpenNodeInfoFile();
  Visit().MqConfig.NodeId = 3;
  // A second handle on the same file plays the part of another node, since a lock only shuts out
  // others than its holder.
  std::unique_ptr<platform::File> other;
  ASSERT_EQ(mem.Open(kName, platform::kModeSharedReadWrite, other), 0);
  ReadNInfo(true);
  // Node 3 is record 4, which the locked read above holds, so the attempt must be refused.
  EXPECT_FALSE(BTIsamLockRecord(4 * kRec, kRec, *other, 0, 0));
  EXPECT_TRUE(BTIsamLockRecord(3 * kRec, kRec, *other, 0, 0));  // node 2's record is free
  WriteNInfo();
  // The same request that failed before the write now succeeds, so WriteNInfo has given up the
  // lock as well as stored the record.
  EXPECT_TRUE(BTIsamLockRecord(4 * kRec, kRec, *other, 0, 0));
}

TEST_F(NodeInfoTest, CreationAndCompletionFailuresHaltWithTheirMessages) {
  struct Case {
    const char* name;
    int seed_records;  // 0: no file yet
    FsOp op;
    std::uint64_t nth;
    const char* expected;
  };
  // The write count picks the record. On a new file write 1 is the master and write 2 is record 1,
  // so write 252 fails at record 251. A completion leaves the master alone, so there write 5 is
  // already record 5. The messages give the record number, not the node number.
  const Case cases[] = {
      {"create", 0, FsOp::kOpen, 1, "Unable to create nodeinfo file|"},
      {"master", 0, FsOp::kWrite, 1, "Error adding master record|"},
      {"first node", 0, FsOp::kWrite, 2, "Error adding node|1"},
      {"last node", 0, FsOp::kWrite, 252, "Error adding node|251"},
      {"close", 0, FsOp::kSync, 1, "Error closing nodeinfo|"},
      {"completion", 10, FsOp::kWrite, 5, "Error adding node|5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reporter.reports.clear();
    // Each case needs the file closed and deleted first, or it would find what the case before it
    // left behind.
    Data().NodeInfo.Reset();
    mem.Delete(kName);
    if (c.seed_records) Seed(c.seed_records);
    // Wrapped around mem only after seeding, so the seed's own write does not use up the count.
    platform::FaultFileSystem faulty(mem);
    platform::ScopedFs use(faulty);
    faulty.FailNth(c.op, c.nth, platform::kDosWriteFault);
    const auto report = reporter.ExpectFatal([] { OpenNodeInfoFile(); });
    EXPECT_EQ(report.kind, "halt");
    EXPECT_EQ(report.text, c.expected);
  }
}

TEST_F(NodeInfoTest, RecordOperationFailuresAreFatalErrorsNamingTheFile) {
  struct Case {
    const char* name;
    FsOp op;
    std::function<void()> run;
    const char* expected;
  };
  // Creates a complete file and lets go of it. Without this the open case would fail while
  // creating the file and give the halt message for that.
  OpenNodeInfoFile();
  Data().NodeInfo.Reset();
  const Case cases[] = {
      {"open", FsOp::kOpen, [] { OpenNodeInfoFile(); }, "Error opening file C:\\BBS\\NODEINFO.DAT"},
      {"read", FsOp::kRead, [] { ReadNInfo(false); }, "Error reading file C:\\BBS\\NODEINFO.DAT"},
      {"write", FsOp::kWrite, [] { WriteMInfo(); }, "Error writing file C:\\BBS\\NODEINFO.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reporter.reports.clear();
    platform::FaultFileSystem faulty(mem);
    platform::ScopedFs use(faulty);
    // For the read and write cases the file is opened before the fault is set, so the fault
    // strikes the operation under test and not one made by the opening.
    if (c.op != FsOp::kOpen) OpenNodeInfoFile();
    faulty.FailNth(c.op, 1, platform::kDosReadFault);
    const auto report = reporter.ExpectFatal(c.run);
    EXPECT_EQ(report.kind, "logfatal");
    EXPECT_EQ(report.text, c.expected);
    // The same code is injected for open, read and write, so the report must pass on the code it
    // received and not one chosen by the kind of operation.
    EXPECT_EQ(report.code, platform::kDosReadFault);
    Data().NodeInfo.Reset();
  }
  // A node number past the file's end reads nothing silently.
  OpenNodeInfoFile();
  TNodeInfo n;
  // Node 255 would be record 256, beyond the last one, 251. The read must end in a fatal report
  // and not return with a stale or partly filled record.
  EXPECT_EQ(reporter.ExpectFatal([&] { ReadNodeInfo(255, n, false); }).code, 100);
}

// Several processes (nodes) each add to one counter of a shared node record
// and one of the master record, many times, by the locked read-modify-write
// pattern. Not one increment may be lost.
TEST(NodeInfoProcesses, LockedUpdatesFromSeveralProcessesAreNeverLost) {
  constexpr int kProcesses = 4;
  constexpr int kIncrements = 150;
  test::TempDir dir;
  std::string dos_dir = dir.str() + "/";
  std::replace(dos_dir.begin(), dos_dir.end(), '/', '\\');

  // Every process uses node 7, so they all compete for the same record. Real nodes have one each;
  // sharing it here is what puts the lock under load.
  auto start_node = [&] {
    ResetVisitState();
    Data().NodeInfo.Reset();
    Data().File.Reset();
    IsamResetEngine();
    BTInitIsam(MsNet, 0x40000000, 0);
    Visit().MqConfig.NodeInfoPath = dos_dir;
    Visit().MqConfig.NodeId = 7;
    OpenNodeInfoFile();
  };
  start_node();  // created once, before the nodes start
  CloseNodeInfoFile();

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        start_node();
        for (int i = 0; i < kIncrements; ++i) {
          // The locked read must come before the increment. If two processes both read 10 without
          // a lock, both would write 11 and one call would be lost. The node's write frees its
          // record before the master is locked, so no process waits for one while holding the
          // other.
          ReadNInfo(true);
          ++Visit().NInfo.NumberOfCalls;
          WriteNInfo();
          ReadMInfo(true);
          ++Visit().MInfo.TotalCalls;
          WriteMInfo();
        }
        CloseNodeInfoFile();
      } catch (const ExitRequest&) {
        // Sets a nonzero exit status, so that a fatal error in a child fails the test in the
        // parent.
        status = 3;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // All children must have ended before the file is read, or the counters could still be rising.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  const auto bytes = test::ReadBytes(dir / "NODEINFO.DAT");
  ASSERT_EQ(bytes.size(), 60732u);
  TNodeInfo node;
  // Node 7 is record 8.
  std::memcpy(&node, bytes.data() + 8 * kRec, kRec);
  TMasterInfo master;
  std::memcpy(&master, bytes.data(), kRec);
  // 4 processes with 150 increments each on fresh records make 600, in the node record and in the
  // master alike.
  EXPECT_EQ(+node.NumberOfCalls, kProcesses * kIncrements);
  EXPECT_EQ(+master.TotalCalls, kProcesses * kIncrements);
  IsamResetEngine();
}

}  // namespace
}  // namespace qv
