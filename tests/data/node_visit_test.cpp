// The BBS's side of a visit in NODEINFO.DAT: logging a caller in and out of
// a node changes the fields a visit owns and carries every other byte, and
// claiming a free node is one indivisible step across processes.
#include "data/node_visit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "data/data_state.h"
#include "data/isam/isam.h"
#include "data/nodeinfo.h"
#include "platform/clock.h"
#include "platform/memory_file_system.h"
#include "records/visit_state.h"
#include "support/program_exit.h"
#include "testsupport/recording_reporter.h"
#include "testsupport/temp_dir.h"

namespace qv {
namespace {

constexpr const char* kName = "C:\\BBS\\NODEINFO.DAT";
// Record 0 is the master record and node n sits at record n + 1, so with 241-byte records node 4
// starts at byte 5 * 241 = 1205.
constexpr std::size_t kRec = kNodeInfoRecSize;

// Copies one record out of the file image. Exactly kRec bytes are copied into R, so R must be one
// of the packed record types of that size; a smaller type would be overrun.
template <class R>
R RecordAt(const std::vector<std::uint8_t>& file, int rec) {
  R r;
  std::memcpy(&r, file.data() + rec * kRec, kRec);
  return r;
}

// The bytes of `a` and `b` differ only inside the listed fields.
void ExpectOnlyFieldsChanged(const TNodeInfo& a, const TNodeInfo& b,
                             std::vector<std::pair<std::size_t, std::size_t>> fields) {
  const auto* x = reinterpret_cast<const std::uint8_t*>(&a);
  const auto* y = reinterpret_cast<const std::uint8_t*>(&b);
  for (std::size_t i = 0; i < kRec; ++i) {
    bool owned = false;
    // Each range is half open: a field at offset off owns the bytes off to off + size - 1, so the
    // first byte after it already counts as foreign.
    for (const auto& [off, size] : fields) owned = owned || (i >= off && i < off + size);
    if (!owned) {
      EXPECT_EQ(x[i], y[i]) << "byte " << i << " is not the visit's to change";
    }
  }
}

// Yields a field's offset and size as the pair ExpectOnlyFieldsChanged takes, so the lists below
// follow the record layout when a field moves or grows.
#define QV_FIELD_RANGE(f) std::pair<std::size_t, std::size_t>(offsetof(TNodeInfo, f), sizeof(TNodeInfo::f))

class NodeVisitTest : public ::testing::Test {
 protected:
  // The order matters: state left by an earlier test is dropped first, then the engine is started,
  // and the complete file is in place before OpenNodeInfoFile, which would otherwise create one of
  // its own.
  void SetUp() override {
    ResetVisitState();
    Data().NodeInfo.Reset();
    Data().File.Reset();
    IsamResetEngine();
    ASSERT_GT(BTInitIsam(MsNet, 0x40000000, 0), 0);
    ASSERT_EQ(mem.MakeDirs("C:\\BBS"), 0);
    Visit().MqConfig.NodeInfoPath = "C:\\BBS\\";
    // Every byte random, so that a field carried wrongly shows; node
    // records then get a status and flags of the test's choosing.
    std::vector<std::uint8_t> bytes(kNodeInfoRecords * kRec);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    // Only the node records are adjusted. Record 0 keeps its random bytes, which is why the tests
    // compare the master's counter with its earlier value and not with a constant.
    for (int n = 0; n < kNodeInfoNodes; ++n) {
      TNodeInfo rec = RecordAt<TNodeInfo>(bytes, n + 1);
      rec.NodeStatus = nsUp;
      rec.nFlags = niScreenWrite;
      rec.CallersName = "";
      std::memcpy(bytes.data() + (n + 1) * kRec, &rec, kRec);
    }
    ASSERT_EQ(mem.WriteAll(kName, bytes), 0);
    OpenNodeInfoFile();
  }
  // The state behind Data() does not belong to the fixture, so it is reset here, while the memory
  // file system it was opened on still exists.
  void TearDown() override {
    Data().NodeInfo.Reset();
    IsamResetEngine();
  }

  std::vector<std::uint8_t> File() {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(mem.ReadAll(kName, bytes));
    return bytes;
  }
  // Reads the whole record before changing two fields, so the random bytes in the others reach the
  // file again unchanged.
  void SetNode(int node, TNodeStatus status, std::int32_t flags) {
    TNodeInfo rec;
    ReadNodeInfo(static_cast<std::uint8_t>(node), rec, true);
    rec.NodeStatus = status;
    rec.nFlags = flags;
    WriteFile(Data().NodeInfo.NodeInfoFile, node + 1, rec);
  }

  platform::MemoryFileSystem mem;
  platform::ScopedFs scoped_fs{mem};
  platform::FakeClock clock{45000, 86000};  // 23:53:20: TimeOff passes midnight
  platform::ScopedClock scoped_clock{clock};
  test::RecordingReporter reporter;
};

TEST_F(NodeVisitTest, LogInAndOutChangeOnlyTheVisitsFields) {
  struct Case {
    bool local;
    std::int32_t baud;
    std::int32_t flags_after_login;
    std::int32_t baud_after_login;
  };
  // A local login must store baud 0 whatever rate it was given, here 9600, while a remote one
  // keeps its 33600.
  for (const Case& c : {Case{true, 9600, niScreenWrite | niOnLocally | niKybd, 0},
                        Case{false, 33600, niScreenWrite, 33600}}) {
    SCOPED_TRACE(c.local ? "local" : "remote");
    // The flags start out opposite to what the login should leave: the local case lacks
    // niOnLocally and niKybd and must gain them, the remote case has them and must lose them.
    SetNode(4, nsUp, niScreenWrite | (c.local ? 0 : niOnLocally | niKybd));
    const std::vector<std::uint8_t> before = File();
    const TMasterInfo master_before = RecordAt<TMasterInfo>(before, 0);

    NodeLogin login{"Demo Caller", "Springfield", "USER", 2, c.local, c.baud, 45};
    LogInNode(4, login);
    const std::vector<std::uint8_t> in = File();
    const TNodeInfo rec = RecordAt<TNodeInfo>(in, 5);
    EXPECT_EQ(rec.NodeStatus, nsLoggedIn);
    EXPECT_EQ(rec.UserStatus, usInDoor);
    EXPECT_EQ(rec.CallersName, "Demo Caller");
    EXPECT_EQ(rec.From, "Springfield");
    EXPECT_EQ(rec.Security, "USER");
    EXPECT_EQ(+rec.UserID, 2);
    EXPECT_EQ(+rec.BaudRate, c.baud_after_login);
    EXPECT_EQ(+rec.nFlags, c.flags_after_login);
    EXPECT_EQ(+rec.TimeCalled.D, 45000);
    EXPECT_EQ(+rec.TimeCalled.T, 86000);
    EXPECT_EQ(+rec.TimeOff.D, 45001);  // 45 minutes later is the next day
    // 86000 + 2700 - 86400 = 2300 seconds, which is 00:38:20 on day 45001.
    EXPECT_EQ(+rec.TimeOff.T, 86000 + 45 * 60 - 86400);
    ExpectOnlyFieldsChanged(
        RecordAt<TNodeInfo>(before, 5), rec,
        {QV_FIELD_RANGE(NodeStatus), QV_FIELD_RANGE(UserStatus), QV_FIELD_RANGE(CallersName),
         QV_FIELD_RANGE(From), QV_FIELD_RANGE(Security), QV_FIELD_RANGE(UserID), QV_FIELD_RANGE(BaudRate),
         QV_FIELD_RANGE(nFlags), QV_FIELD_RANGE(TimeCalled), QV_FIELD_RANGE(TimeOff)});
    const TMasterInfo master = RecordAt<TMasterInfo>(in, 0);
    // Node 4 is bit 4 of the first byte, mask 0x10.
    EXPECT_TRUE(master.ActiveNodes[0] & (1 << 4));
    EXPECT_EQ(+master.TotalCalls, master_before.TotalCalls + 1);
    // Nothing but records 0 and 5.
    for (int r = 1; r < kNodeInfoRecords; ++r)
      if (r != 5) {
        ASSERT_EQ(std::memcmp(in.data() + r * kRec, before.data() + r * kRec, kRec), 0) << r;
      }
    EXPECT_TRUE(NodeIsActive(4));

    // Ten minutes on, the clock passes from 86000 to 86600 seconds, so the logout falls on day
    // 45001 at second 200 and PrevLogOff must show the new day.
    clock.AdvanceMs(600 * 1000);
    LogOutNode(4);
    const std::vector<std::uint8_t> out = File();
    const TNodeInfo gone = RecordAt<TNodeInfo>(out, 5);
    EXPECT_EQ(gone.NodeStatus, nsUp);
    EXPECT_EQ(gone.UserStatus, usNone);
    EXPECT_EQ(gone.PrevCaller, "Demo Caller");
    EXPECT_EQ(+gone.PrevLogOff.D, 45001);
    EXPECT_EQ(gone.CallersName, "");
    EXPECT_EQ(+gone.nFlags, niScreenWrite);
    // Here the record is compared with its logged-in state, not with the one before the visit.
    // Security, TimeCalled and TimeOff are not in the list, so a logout has to leave them as the
    // login wrote them.
    ExpectOnlyFieldsChanged(
        rec, gone,
        {QV_FIELD_RANGE(NodeStatus), QV_FIELD_RANGE(UserStatus), QV_FIELD_RANGE(CallersName),
         QV_FIELD_RANGE(From), QV_FIELD_RANGE(UserID), QV_FIELD_RANGE(BaudRate), QV_FIELD_RANGE(nFlags),
         QV_FIELD_RANGE(PrevCaller), QV_FIELD_RANGE(PrevLogOff)});
    EXPECT_FALSE(RecordAt<TMasterInfo>(out, 0).ActiveNodes[0] & (1 << 4));
    EXPECT_FALSE(NodeIsActive(4));
    // The second case expects the same call times as the first, so the clock goes back to its
    // starting point.
    clock.Set(45000, 86000);
  }
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(NodeVisitTest, ClaimTakesTheFirstNodeWithNobodyOnIt) {
  struct Busy {
    TNodeStatus status;
    std::int32_t flags;
  };
  // These seven fill nodes 1 to 7, and none may be claimed. The last two show that status alone
  // does not decide: an up node flagged niStayDown and a down node flagged niBringDown are passed
  // over too.
  const Busy busy[] = {{nsSigningOn, 0},  {nsLoggedIn, 0},    {nsEventProcessing, 0}, {nsRepair, 0},
                       {nsReceiveFax, 0}, {nsUp, niStayDown}, {nsDown, niBringDown}};
  for (int i = 0; i < static_cast<int>(std::size(busy)); ++i) SetNode(1 + i, busy[i].status, busy[i].flags);
  // Nodes 8 and 9 are the free ones, one down and one up, since either status can be claimed.
  // niScreenWrite on node 8 must not stand in the way.
  SetNode(8, nsDown, niScreenWrite);
  SetNode(9, nsUp, 0);
  const std::vector<std::uint8_t> before = File();

  std::uint8_t node = 0;
  ASSERT_TRUE(ClaimFreeNode(1, 9, node));
  EXPECT_EQ(node, 8);
  ASSERT_TRUE(ClaimFreeNode(1, 9, node));
  EXPECT_EQ(node, 9);
  // Both free nodes are now nsSigningOn, which counts as busy, so a third claim over the same
  // range finds nothing.
  EXPECT_FALSE(ClaimFreeNode(1, 9, node));
  std::vector<std::uint8_t> after = File();
  EXPECT_EQ(RecordAt<TNodeInfo>(after, 9).NodeStatus, nsSigningOn);
  EXPECT_EQ(RecordAt<TNodeInfo>(after, 10).NodeStatus, nsSigningOn);
  // Only the status byte of the two claimed records changed.
  after[9 * kRec + offsetof(TNodeInfo, NodeStatus)] = before[9 * kRec + offsetof(TNodeInfo, NodeStatus)];
  after[10 * kRec + offsetof(TNodeInfo, NodeStatus)] = before[10 * kRec + offsetof(TNodeInfo, NodeStatus)];
  EXPECT_EQ(after, before);

  // No lock is left behind on the records looked at.
  std::unique_ptr<platform::File> other;
  ASSERT_EQ(mem.Open(kName, platform::kModeSharedReadWrite, other), 0);
  // Locks are tried through a second handle, as another process would do. A lock still held by the
  // claiming handle on any of the nine records would make this fail.
  for (int n = 1; n <= 9; ++n) EXPECT_TRUE(BTIsamLockRecord((n + 1) * kRec, kRec, *other, 0, 0)) << n;
  EXPECT_TRUE(reporter.reports.empty());
}

// Several launchers at once on a real file: every one gets a node of its
// own, and no node is handed out twice.
TEST(NodeVisitProcesses, ConcurrentClaimsNeverShareANode) {
  // Two processes more than there are free nodes, so the outcome must include refusals as well as
  // claims.
  constexpr int kProcesses = 6, kFree = 4;
  test::TempDir dir;
  const std::string dos_dir = dir.str() + "/";
  // Runs in the parent and again in each child. A forked child begins with a copy of the parent's
  // memory, so it drops that state and opens the file for itself.
  auto open = [&] {
    ResetVisitState();
    Data().NodeInfo.Reset();
    Data().File.Reset();
    IsamResetEngine();
    BTInitIsam(MsNet, 0x40000000, 0);
    Visit().MqConfig.NodeInfoPath = dos_dir;
    OpenNodeInfoFile();
  };
  open();  // a fresh file: every node down
  CloseNodeInfoFile();

  std::vector<std::pair<pid_t, int>> children;
  for (int p = 0; p < kProcesses; ++p) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      std::uint8_t node = 0;
      try {
        open();
        // One byte carries the child's result: 1 to 4 for a claimed node, 0 for none free, 255
        // when the program asked to exit.
        if (!ClaimFreeNode(1, kFree, node)) node = 0;
        CloseNodeInfoFile();
      } catch (const ExitRequest&) {
        node = 255;
      }
      const ssize_t written = write(fds[1], &node, 1);
      // _exit ends the child at once; a normal return would carry on running the parent's tests in
      // a second process.
      _exit(written == 1 ? 0 : 1);
    }
    // Closed before the next fork, so no later child inherits this write end. If the child dies
    // without writing, the read below then gets end of file and does not wait forever.
    close(fds[1]);
    children.emplace_back(pid, fds[0]);
  }
  std::multiset<int> got;
  for (auto [pid, fd] : children) {
    // Starts at 255 so that a failed read cannot pass for the valid answer 0.
    std::uint8_t node = 255;
    EXPECT_EQ(read(fd, &node, 1), 1);
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    got.insert(node);
  }
  // Which child gets which node depends on timing, so only the collected results are compared. A
  // node handed out twice would show as a repeated number in place of one of the expected values.
  EXPECT_EQ(got, (std::multiset<int>{0, 0, 1, 2, 3, 4}));
  IsamResetEngine();
}

}  // namespace
}  // namespace qv
