// Several processes (nodes) on one file block in a real directory, under each
// network variant: mixed reads and locked changes, changes seen by the next
// operation of every other node, workstation numbers of dead processes, and
// writers killed in the middle of save-mode operations.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "data/isam/isam_net.h"
#include "data/isam/isam_net_hooks.h"
#include "testsupport/isam_test_support.h"
#include "testsupport/temp_dir.h"

namespace qv {
namespace {

constexpr int kRecLen = 30;
constexpr std::int32_t kCounterAt = 8;  // a record's counter (after its Status field)
constexpr int kMaxRetries = 400;        // class-2 retries of one call (locks held by others)

// The directory in DOS form, so that a dot in it is never taken for an
// extension.
std::string DosName(const test::TempDir& dir, const char* name) {
  std::string s = dir.str() + "/" + name;
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

void StartEngine(NetSupportType net) {
  IsamResetEngine();
  BTInitIsam(net, 0x40000000, 0);
  IsamInstallNetModule();
  ExtendHandles(1000);
}

// One engine call, retried while another node's lock is in the way.
bool Retried(const std::function<void()>& call) {
  for (int i = 0; i < kMaxRetries; ++i) {
    call();
    if (BTIsamErrorClass() != 2) return IsamOK;
  }
  return false;
}

// Runs `body` in a child process; its exit code is 0 when body returns true.
pid_t Spawn(const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(30);  // a child that hangs dies well before the test's limit
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
    }
    _exit(ok ? 0 : 1);
  }
  return pid;
}

void ExpectExitedOk(pid_t pid) {
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

std::int32_t CounterOf(const std::vector<std::uint8_t>& rec) {
  std::int32_t v = 0;
  std::memcpy(&v, rec.data() + kCounterAt, 4);
  return v;
}

struct Variant {
  NetSupportType net;
  bool save;
  const char* name;
};
const Variant kVariants[] = {{Novell, false, "Novell"}, {MsNet, true, "MsNet save mode"}};

class IsamNetProcesses : public ::testing::Test {
 protected:
  void CreateBlock(NetSupportType net, int records) {
    StartEngine(net);
    BTCreateFileBlock(name_, kRecLen, 2, test::MakeIndDescr({{10, false}, {3, true}}));
    ASSERT_TRUE(IsamOK);
    IsamFileBlockPtr fb = Open(false);
    ASSERT_NE(fb, nullptr);
    BTLockFileBlock(fb);
    for (int i = 0; i < records; ++i) {
      std::int32_t ref = 0;
      BTAddRec(fb, ref, std::vector<std::uint8_t>(kRecLen, 0));
    }
    BTUnLockFileBlock(fb);
    ASSERT_TRUE(IsamOK) << IsamError;
    BTCloseFileBlock(fb);
  }
  IsamFileBlockPtr Open(bool save) {
    IsamFileBlockPtr fb = nullptr;
    Retried([&] { BTOpenFileBlock(fb, name_, false, false, save, true); });
    return fb;
  }
  void ExpectConsistent() {
    const IsamCheckReport r = IsamCheckFileBlock(name_);
    EXPECT_TRUE(r.consistent()) << (r.problems.empty() ? "unreadable" : r.problems.front());
  }

  test::TempDir dir_;
  std::string name_ = DosName(dir_, "NODES");
};

// What one node does: a bounded mix of finds, walks and locked changes.
// Writes what it leaves behind (its keys, its number of rewrites) to a file.
bool NodeWork(const std::string& name, const std::string& report, int node, int ops, bool save) {
  IsamFileBlockPtr fb = nullptr;
  if (!Retried([&] { BTOpenFileBlock(fb, name, false, false, save, true); })) return false;
  std::mt19937 rng(static_cast<unsigned>(node * 7919 + 1));
  const std::int32_t own_rec = node + 1;
  const std::int32_t shared_rec = 1;  // every node counts its rewrites here too
  std::vector<std::string> mine;
  int next_key = 0;
  int rewrites = 0;
  auto locked = [&](const std::function<bool()>& change) {
    if (!Retried([&] { BTLockFileBlock(fb); })) return false;
    const bool ok = change();
    BTUnLockFileBlock(fb);
    return ok && IsamOK;
  };
  char key[16];
  for (int i = 0; i < ops; ++i) {
    std::int32_t ref = 0;
    switch (rng() % 6) {
      case 0: {  // one of my keys is there, seen through my cached pages
        if (mine.empty()) break;
        const std::string& k = mine[rng() % mine.size()];
        if (!Retried([&] { BTFindKey(fb, 1, ref, k); }) || ref != own_rec) return false;
        break;
      }
      case 1: {  // a walk: ascending, and my keys among the entries
        std::string k;
        std::string last;
        BTClearKey(fb, 1);
        for (int step = 0; step < 40; ++step) {
          BTNextKey(fb, 1, ref, k);
          if (IsamError == kIsamNoLargerKey) break;
          if (BTIsamErrorClass() == 2) continue;
          if (!IsamOK || (!last.empty() && k <= last)) return false;
          last = k;
        }
        break;
      }
      case 2:
      case 3: {  // a new key in both indexes
        std::snprintf(key, sizeof key, "N%d-%05d", node, next_key++);
        const std::string k = key;
        if (!locked([&] {
              BTAddKey(fb, 1, own_rec, k);
              if (!IsamOK) return false;
              BTAddKey(fb, 2, own_rec, k.substr(k.size() - 3));
              return IsamOK;
            })) {
          return false;
        }
        mine.push_back(k);
        break;
      }
      case 4: {  // one of my keys goes
        if (mine.empty()) break;
        const std::size_t at = rng() % mine.size();
        const std::string k = mine[at];
        if (!locked([&] {
              BTDeleteKey(fb, 1, own_rec, k);
              if (!IsamOK) return false;
              BTDeleteKey(fb, 2, own_rec, k.substr(k.size() - 3));
              return IsamOK;
            })) {
          return false;
        }
        mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      }
      case 5: {  // read-modify-write of my record and of the shared one
        std::vector<std::uint8_t> rec(kRecLen);
        if (!locked([&] {
              for (const std::int32_t r : {own_rec, shared_rec}) {
                BTGetRec(fb, r, rec, false);
                if (!IsamOK) return false;
                const std::int32_t c = CounterOf(rec) + 1;
                std::memcpy(rec.data() + kCounterAt, &c, 4);
                BTPutRec(fb, r, rec, false);
                if (!IsamOK) return false;
              }
              return true;
            })) {
          return false;
        }
        ++rewrites;
        break;
      }
    }
  }
  // Everything I wrote is there for me.
  for (const std::string& k : mine) {
    std::int32_t ref = 0;
    if (!Retried([&] { BTFindKey(fb, 1, ref, k); })) return false;
  }
  BTCloseFileBlock(fb);
  std::ofstream out(report);
  out << rewrites << "\n";
  for (const std::string& k : mine) out << k << "\n";
  return static_cast<bool>(out);
}

TEST_F(IsamNetProcesses, SeveralNodesShareOneFileBlockAndNoUpdateIsLost) {
  constexpr int kNodes = 4;
  constexpr int kOps = 150;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    test::TempDir dir;
    name_ = DosName(dir, "NODES");
    CreateBlock(v.net, 1 + kNodes);  // record 1 shared, record n + 1 node n's
    std::vector<pid_t> children;
    for (int n = 1; n <= kNodes; ++n) {
      const std::string report = (dir / ("node" + std::to_string(n))).string();
      children.push_back(Spawn([&, n, report] {
        StartEngine(v.net);
        return NodeWork(name_, report, n, kOps, v.save);
      }));
    }
    for (pid_t pid : children) ExpectExitedOk(pid);

    // What the nodes say they left, against what the file block holds.
    std::set<std::string> expected;
    std::multiset<std::string> expected2;
    std::vector<int> rewrites;
    for (int n = 1; n <= kNodes; ++n) {
      std::ifstream in(dir / ("node" + std::to_string(n)));
      int r = -1;
      in >> r;
      rewrites.push_back(r);
      for (std::string k; in >> k;) {
        expected.insert(k);
        expected2.insert(k.substr(k.size() - 3));
      }
    }
    StartEngine(v.net);
    ExpectConsistent();
    IsamFileBlockPtr fb = Open(false);
    ASSERT_NE(fb, nullptr);
    std::set<std::string> keys1;
    std::multiset<std::string> keys2;
    for (int k = 1; k <= 2; ++k) {
      BTClearKey(fb, k);
      std::string key;
      std::int32_t ref = 0;
      for (;;) {
        BTNextKey(fb, k, ref, key);
        if (!IsamOK) break;
        (k == 1 ? static_cast<void>(keys1.insert(key)) : static_cast<void>(keys2.insert(key)));
      }
    }
    EXPECT_EQ(keys1, expected);
    EXPECT_EQ(keys2, expected2);
    std::vector<std::uint8_t> rec(kRecLen);
    int total = 0;
    for (int n = 1; n <= kNodes; ++n) {
      BTGetRec(fb, n + 1, rec, false);
      EXPECT_EQ(CounterOf(rec), rewrites[static_cast<std::size_t>(n - 1)]) << "node " << n;
      total += rewrites[static_cast<std::size_t>(n - 1)];
    }
    BTGetRec(fb, 1, rec, false);
    EXPECT_EQ(CounterOf(rec), total);
    EXPECT_GT(total, 0);
    BTCloseFileBlock(fb);
    IsamResetEngine();
  }
}

// A token goes round the nodes; the holder first finds every key the others
// added (its cached pages must not hide them), then adds one of its own.
TEST_F(IsamNetProcesses, AKeyWrittenByOneNodeIsSeenByTheOthersAtTheirNextOperation) {
  constexpr int kNodes = 3;
  constexpr int kRounds = 12;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    test::TempDir dir;
    name_ = DosName(dir, "RING");
    CreateBlock(v.net, 1);
    int pipes[kNodes][2];
    for (auto& p : pipes) ASSERT_EQ(pipe(p), 0);
    std::vector<pid_t> children;
    for (int n = 0; n < kNodes; ++n) {
      children.push_back(Spawn([&, n] {
        StartEngine(v.net);
        IsamFileBlockPtr fb = nullptr;
        if (!Retried([&] { BTOpenFileBlock(fb, name_, false, false, v.save, true); })) return false;
        for (int round = 0; round < kRounds; ++round) {
          // Warm the cache with a full walk, then wait for the token.
          std::string key;
          std::int32_t ref = 0;
          BTClearKey(fb, 1);
          while (IsamOK) BTNextKey(fb, 1, ref, key);
          char buf[4096];
          std::uint32_t len = 0;
          if (read(pipes[n][0], &len, 4) != 4 || len >= sizeof buf) return false;
          if (read(pipes[n][0], buf, len) != static_cast<ssize_t>(len)) return false;
          std::string token(buf, len);
          std::istringstream keys(token);
          for (std::string k; keys >> k;) {
            BTFindKey(fb, 1, ref, k);  // no retry: nobody else holds a lock now
            if (!IsamOK) return false;
          }
          char mine[16];
          std::snprintf(mine, sizeof mine, "R%d-%03d", n, round);
          if (!Retried([&] { BTLockFileBlock(fb); })) return false;
          BTAddKey(fb, 1, 1, mine);
          BTUnLockFileBlock(fb);
          if (!IsamOK) return false;
          token += std::string(" ") + mine;
          len = static_cast<std::uint32_t>(token.size());
          const int to = pipes[(n + 1) % kNodes][1];
          if (write(to, &len, 4) != 4 || write(to, token.data(), len) != static_cast<ssize_t>(len))
            return false;
        }
        BTCloseFileBlock(fb);
        return IsamOK;
      }));
    }
    const std::uint32_t empty = 0;
    ASSERT_EQ(write(pipes[0][1], &empty, 4), 4);
    for (pid_t pid : children) ExpectExitedOk(pid);
    for (auto& p : pipes) {
      close(p[0]);
      close(p[1]);
    }
    StartEngine(v.net);
    ExpectConsistent();
    IsamResetEngine();
  }
}

TEST_F(IsamNetProcesses, AWorkstationNumberIsFreeAgainWhenItsHolderDies) {
  CreateBlock(MsNet, 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t holder = Spawn([&] {
    StartEngine(MsNet);
    IsamFileBlockPtr fb = nullptr;
    BTOpenFileBlock(fb, name_, false, false, false, true);
    const std::int32_t w = IsamOK ? fb->NetRecord->LocalWSNr : 0;
    if (write(report[1], &w, 4) != 4) return false;
    pause();  // holds the number until killed
    return true;
  });
  std::int32_t held = 0;
  ASSERT_EQ(read(report[0], &held, 4), 4);
  ASSERT_GE(held, 1);

  StartEngine(MsNet);
  std::vector<IsamFileBlockPtr> open;
  std::set<int> numbers;
  for (int i = 0; i < MaxNrOfWorkStations; ++i) {
    IsamFileBlockPtr fb = nullptr;
    BTOpenFileBlock(fb, name_, false, false, false, true);
    if (!IsamOK) {
      EXPECT_EQ(IsamError, kIsamTooManyAccesses);
      EXPECT_EQ(i, MaxNrOfWorkStations - 1);  // only the holder's number was missing
      break;
    }
    open.push_back(fb);
    numbers.insert(fb->NetRecord->LocalWSNr);
  }
  EXPECT_EQ(numbers.size(), 249u);
  EXPECT_FALSE(numbers.contains(held));

  kill(holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  IsamFileBlockPtr fb = nullptr;
  BTOpenFileBlock(fb, name_, false, false, false, true);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(fb->NetRecord->LocalWSNr, held);
  open.push_back(fb);
  for (IsamFileBlockPtr& o : open) BTCloseFileBlock(o);
  close(report[0]);
  close(report[1]);
  IsamResetEngine();
}

// A writer without save mode killed inside a long lock period, after the
// page buffer has written some of its pages: the mark it set stays, the
// index is half changed. A node that had the block open all along must not
// take the block over (its unlock would clear the mark and pass the damage
// on): its lock is refused with 10010, the mark stays, and so does every
// opener after it.
TEST_F(IsamNetProcesses, AWriterKilledInALockPeriodLeavesTheBlockMarkedForRebuild) {
  constexpr int kBefore = 300;  // keys in the block before the writer starts
  constexpr int kAdds = 3000;   // far more pages than the page buffer holds
  for (const NetSupportType net : {Novell, MsNet}) {
    SCOPED_TRACE(net == Novell ? "Novell" : "MsNet");
    test::TempDir dir;
    name_ = DosName(dir, "MARK");
    CreateBlock(net, 1);
    {
      IsamFileBlockPtr fb = Open(false);
      ASSERT_NE(fb, nullptr);
      BTLockFileBlock(fb);
      for (int i = 0; i < kBefore; ++i) BTAddKey(fb, 1, 1, "B" + std::to_string(100000 + i * 7));
      BTUnLockFileBlock(fb);
      ASSERT_TRUE(IsamOK) << IsamError;
      BTCloseFileBlock(fb);
    }
    int to_writer[2], from_writer[2];
    ASSERT_EQ(pipe(to_writer), 0);
    ASSERT_EQ(pipe(from_writer), 0);
    const pid_t writer = Spawn([&] {
      StartEngine(net);
      IsamFileBlockPtr fb = nullptr;
      if (!Retried([&] { BTOpenFileBlock(fb, name_, false, false, false, true); })) return false;
      char c = 'o';
      if (write(from_writer[1], &c, 1) != 1 || read(to_writer[0], &c, 1) != 1) return false;
      if (!Retried([&] { BTLockFileBlock(fb); })) return false;
      std::mt19937 rng(5);
      for (int i = 0; i < kAdds; ++i) {
        BTAddKey(fb, 1, 1, "A" + std::to_string(rng() % 900000 + 100000));
        if (!IsamOK && IsamError != kIsamDuplicateKey) return false;
      }
      c = 'd';
      if (write(from_writer[1], &c, 1) != 1) return false;
      pause();  // still in its lock period when it dies
      return true;
    });
    char c = 0;
    ASSERT_EQ(read(from_writer[0], &c, 1), 1);
    StartEngine(net);
    IsamFileBlockPtr survivor = Open(false);
    ASSERT_NE(survivor, nullptr) << IsamError;
    ASSERT_EQ(write(to_writer[1], "g", 1), 1);
    ASSERT_EQ(read(from_writer[0], &c, 1), 1);
    ASSERT_EQ(c, 'd');
    kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    const std::filesystem::path dat = dir / "MARK.DAT";
    ASSERT_EQ(test::ReadBytes(dat).at(20), 1);
    const IsamCheckReport damaged = IsamCheckFileBlock(name_);
    ASSERT_GT(damaged.problems_found, 1) << "the writer died before any page reached the index";

    // The survivor goes on as a node does: a locked change of a record and
    // its key.
    BTLockFileBlock(survivor);
    const std::uint16_t lock_error = IsamError;
    if (IsamOK) {
      BTPutRec(survivor, 1, std::vector<std::uint8_t>(kRecLen, 2), false);
      BTAddKey(survivor, 1, 1, "C100000");
      BTUnLockFileBlock(survivor);
    }
    EXPECT_EQ(lock_error, kIsamFileDefect);
    EXPECT_EQ(test::ReadBytes(dat).at(20), 1);
    EXPECT_FALSE(IsamCheckFileBlock(name_).consistent());
    BTCloseFileBlock(survivor);
    IsamFileBlockPtr next = nullptr;
    BTOpenFileBlock(next, name_, false, false, false, true);
    EXPECT_EQ(IsamError, kIsamFileDefect);
    if (next) BTCloseFileBlock(next);
    for (int fd : {to_writer[0], to_writer[1], from_writer[0], from_writer[1]}) close(fd);
    IsamResetEngine();
  }
}

// Operation i of the killed writer: it adds K(i), except every fourth
// operation, which deletes K(i - 2).
std::string WriterKey(int i) {
  char k[16];
  std::snprintf(k, sizeof k, "K%05d", i % 4 == 0 ? i - 2 : i);
  return k;
}

// True when `keys` are the keys after some number of operations from
// `at_least` to `at_most`.
bool KeysAfterSomeOperations(const std::set<std::string>& keys, int at_least, int at_most) {
  std::set<std::string> state;
  for (int i = 1; i <= at_most; ++i) {
    if (i % 4 == 0) {
      state.erase(WriterKey(i));
    } else {
      state.insert(WriterKey(i));
    }
    if (i >= at_least && state == keys) return true;
  }
  return false;
}

TEST_F(IsamNetProcesses, AWriterKilledInTheMiddleOfASaveModeOperationIsRepaired) {
  constexpr int kOps = 3000;
  int kills = 0;
  for (const NetSupportType net : {NoNet, MsNet}) {
    for (const int kill_after : {5, 60, 130, 400}) {
      SCOPED_TRACE(std::string(net == NoNet ? "NoNet" : "MsNet") + ", killed after " +
                   std::to_string(kill_after) + " operations");
      test::TempDir dir;
      name_ = DosName(dir, "KILL");
      StartEngine(net);
      BTCreateFileBlock(name_, kRecLen, 1, test::MakeIndDescr({{10, false}}));
      ASSERT_TRUE(IsamOK);
      int progress[2];
      ASSERT_EQ(pipe(progress), 0);
      const bool use_net = net != NoNet;
      const pid_t writer = Spawn([&] {
        StartEngine(net);
        IsamFileBlockPtr fb = nullptr;
        BTOpenFileBlock(fb, name_, false, false, true, use_net);
        if (!IsamOK) return false;
        std::int32_t ref = 0;
        if (use_net) BTLockFileBlock(fb);
        BTAddRec(fb, ref, std::vector<std::uint8_t>(kRecLen, 1));
        if (use_net) BTUnLockFileBlock(fb);
        for (int i = 1; i <= kOps; ++i) {
          if (use_net) BTLockFileBlock(fb);
          if (i % 4 == 0) {
            BTDeleteKey(fb, 1, ref, WriterKey(i));
          } else {
            BTAddKey(fb, 1, ref, WriterKey(i));
          }
          if (use_net) BTUnLockFileBlock(fb);
          if (!IsamOK) return false;
          if (write(progress[1], &i, 4) != 4) return false;
        }
        return true;
      });
      // Kill it while it goes on working, somewhere after `kill_after`
      // operations were reported.
      int done = 0;
      while (done < kill_after && read(progress[0], &done, 4) == 4) {
      }
      kill(writer, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";
      ++kills;

      IsamFileBlockPtr fb = nullptr;
      BTOpenFileBlock(fb, name_, false, false, true, use_net);
      ASSERT_TRUE(IsamOK) << IsamError;
      std::set<std::string> keys;
      BTClearKey(fb, 1);
      std::string key;
      std::int32_t ref = 0;
      for (;;) {
        BTNextKey(fb, 1, ref, key);
        if (!IsamOK) break;
        keys.insert(key);
      }
      BTCloseFileBlock(fb);
      ExpectConsistent();
      EXPECT_TRUE(KeysAfterSomeOperations(keys, done, kOps))
          << keys.size() << " keys match no number of finished operations from " << done;
      close(progress[0]);
      close(progress[1]);
      IsamResetEngine();
    }
  }
  std::printf("[          ] %d writers killed\n", kills);
}

}  // namespace
}  // namespace qv
