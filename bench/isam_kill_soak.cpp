// isam_kill_soak: writers killed at random moments, for hours.
//
// A save-mode file block in the user database's layout (733-byte records,
// six keys) lives in one directory for the whole run. Each cycle forks one
// writer (two under a network variant) that runs transactions, each in one
// lock period, and tells the driver through a pipe when it begins one and
// when its unlock has returned: adding a user with its keys, rewriting one
// as the user database does (changed keys out, the record, changed keys
// in), deleting one with its keys, rewriting a record whose keys stay, and
// two rewrites in one lock period. At a random moment the driver kills the
// writers (under a network sometimes one first, so that the other one's next
// lock repairs). Then the driver opens the block (which repairs what a
// writer left), and checks it:
//   - the engine's checker, on the open block and on the closed files: no
//     problem, no data slot lost from the free chain, no record in no index;
//   - every index holds exactly the entries of the users that key 5 names,
//     every user's record is the one its keys say, and every live slot is a
//     user;
//   - against the model of acknowledged transactions: each writer's users
//     are as the model says, with the one transaction it had begun and not
//     reported done either wholly there or wholly absent.
// The model then takes what was found, and the next cycle goes on.
//
//   isam_kill_soak [--cycles N] [--seconds S] [--net nonet|msnet|novell]
//                  [--dir DIR] [--seed X] [--max-delay-ms M] [--report-every N]
//
// Ends at the first of --cycles and --seconds (default 1000 cycles), or at
// the first failure, which it describes and whose files it leaves in DIR.
// Exit code 0 when every cycle passed.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "data/isam/isam_net.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;

constexpr std::int32_t kRecLen = 733;
constexpr int kKeys = 6;
constexpr int kMaxUsers = 600;  // per writer; beyond it deletes win
constexpr int kMinUsers = 20;

// --- Users and what the file block holds for them -----------------------------

struct UserState {
  int version = 0;  // the keys change with it
  int touch = 0;    // the record only
  std::int32_t ref = 0;
};
using Model = std::map<int, UserState>;  // user id -> state

std::string IdKey(int id) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%05d", id % 100000);
  return buf;
}

// Key k of user `id` at `version` ("" : no entry).
std::string UserKey(int k, int id, int version) {
  const std::string v = std::to_string(version);
  switch (k) {
    case 1:
      return "NAME" + std::to_string(id) + "V" + v;
    case 2:
      return "SEC" + std::to_string((id + version) % 7);
    case 3:
      return std::string(1, static_cast<char>('A' + (id + version) % 5));
    case 4:
      return version % 2 == 0 ? "" : "ALIAS" + std::to_string(id) + "V" + v;
    case 5:
      return IdKey(id);
    default:
      return "REAL" + std::to_string(id % 50);
  }
}

std::vector<std::uint8_t> UserRecord(int id, const UserState& u) {
  std::vector<std::uint8_t> r(kRecLen, static_cast<std::uint8_t>(id * 7 + u.version * 3 + u.touch));
  const std::int32_t fields[4] = {0, id, u.version, u.touch};  // Status 0: a live record
  std::memcpy(r.data(), fields, sizeof fields);
  return r;
}

// --- Transactions ---------------------------------------------------------------

enum TxType : std::uint8_t { kAdd, kRewrite, kDelete, kTouch, kTwoRewrites, kTxTypes };
const char* const kTxNames[] = {"add", "rewrite", "delete", "touch", "two rewrites"};

struct Tx {
  TxType type = kAdd;
  std::int32_t id1 = 0;
  std::int32_t id2 = 0;
};

// The model after `tx` (the reference of an added user is not known here).
Model Apply(Model m, const Tx& tx) {
  switch (tx.type) {
    case kAdd:
      m[tx.id1] = UserState{};
      break;
    case kRewrite:
      m[tx.id1].version += 1;
      break;
    case kDelete:
      m.erase(tx.id1);
      break;
    case kTouch:
      m[tx.id1].touch += 1;
      break;
    case kTwoRewrites:
      m[tx.id1].version += 1;
      m[tx.id2].version += 1;
      break;
    case kTxTypes:
      break;
  }
  return m;
}

// Pipe messages from a writer.
struct Msg {
  char kind;  // 'B' begun, 'D' done (the unlock returned), 'F' failed
  Tx tx;
  std::int32_t ref;  // 'D' of an add: the reference the engine gave
  std::int32_t error;
};

// --- The writer --------------------------------------------------------------------

struct WriterSetup {
  std::string name;
  NetSupportType net;
  int writer = 0;  // owns the user ids with id % writers == writer
  int writers = 1;
  int next_id = 0;
  Model users;  // this writer's users
  unsigned seed = 0;
  int out = -1;
};

void Send(int fd, const Msg& m) {
  if (write(fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(4);
}

[[noreturn]] void WriterFails(const WriterSetup& s, const Tx& tx, const char* what) {
  Msg m{'F', tx, 0, IsamError};
  std::fprintf(stderr, "writer %d: %s %s: IsamError %u\n", s.writer, kTxNames[tx.type], what,
               static_cast<unsigned>(IsamError));
  Send(s.out, m);
  _exit(3);
}

// One engine call, again while another node's lock is in the way.
template <class Call>
bool Retried(Call call) {
  for (int i = 0; i < 2000; ++i) {
    call();
    if (BTIsamErrorClass() != 2) return IsamOK;
  }
  return false;
}

[[noreturn]] void RunWriter(WriterSetup s) {
  BTInitIsam(s.net, 0x40000000, 0);
  IsamInstallNetModule();
  IsamFileBlockPtr fb = nullptr;
  if (!Retried([&] { BTOpenFileBlock(fb, s.name, false, false, true, s.net != NoNet); })) {
    WriterFails(s, Tx{}, "open");
  }
  std::mt19937 rng(s.seed);
  std::vector<std::uint8_t> rec(kRecLen);
  auto pick = [&]() {
    auto it = s.users.begin();
    std::advance(it, static_cast<long>(rng() % s.users.size()));
    return it->first;
  };
  // The user's record as the writer knows it, read back under the lock.
  auto expect_record = [&](const Tx& tx, int id) {
    const UserState& u = s.users.at(id);
    std::int32_t ref = 0;
    BTFindKey(fb, 5, ref, IdKey(id));
    if (!IsamOK || ref != u.ref) WriterFails(s, tx, "find by id");
    BTGetRec(fb, ref, rec, false);
    if (!IsamOK || rec != UserRecord(id, u)) WriterFails(s, tx, "record read back");
  };
  auto rewrite = [&](const Tx& tx, int id) {
    UserState& u = s.users.at(id);
    expect_record(tx, id);
    for (int k = 1; k <= kKeys; ++k) {
      const std::string old_key = UserKey(k, id, u.version);
      if (!old_key.empty() && old_key != UserKey(k, id, u.version + 1)) {
        BTDeleteKey(fb, k, u.ref, old_key);
        if (!IsamOK) WriterFails(s, tx, "delete key");
      }
    }
    UserState next = u;
    next.version += 1;
    BTPutRec(fb, u.ref, UserRecord(id, next), false);
    if (!IsamOK) WriterFails(s, tx, "put record");
    for (int k = 1; k <= kKeys; ++k) {
      const std::string new_key = UserKey(k, id, next.version);
      if (!new_key.empty() && new_key != UserKey(k, id, u.version)) {
        BTAddKey(fb, k, u.ref, new_key);
        if (!IsamOK) WriterFails(s, tx, "add key");
      }
    }
    u = next;
  };

  for (;;) {
    Tx tx;
    const int n = static_cast<int>(s.users.size());
    const unsigned roll = rng() % 100;
    if (n < kMinUsers || (roll < 30 && n < kMaxUsers)) {
      tx.type = kAdd;
    } else if (roll < 62) {
      tx.type = kRewrite;
    } else if (roll < 80 || n >= kMaxUsers) {
      tx.type = kDelete;
    } else if (roll < 90) {
      tx.type = kTouch;
    } else {
      tx.type = kTwoRewrites;
    }
    if (tx.type == kAdd) {
      tx.id1 = s.next_id;
      s.next_id += s.writers;
    } else {
      tx.id1 = pick();
      if (tx.type == kTwoRewrites) {
        do tx.id2 = pick();
        while (tx.id2 == tx.id1);
      }
    }
    Send(s.out, Msg{'B', tx, 0, 0});
    if (!Retried([&] { BTLockFileBlock(fb); })) WriterFails(s, tx, "lock");
    std::int32_t added_ref = 0;
    switch (tx.type) {
      case kAdd: {
        UserState u;
        BTAddRec(fb, added_ref, UserRecord(tx.id1, u));
        if (!IsamOK) WriterFails(s, tx, "add record");
        for (int k = 1; k <= kKeys; ++k) {
          const std::string key = UserKey(k, tx.id1, 0);
          if (key.empty()) continue;
          BTAddKey(fb, k, added_ref, key);
          if (!IsamOK) WriterFails(s, tx, "add key");
        }
        u.ref = added_ref;
        s.users[tx.id1] = u;
        break;
      }
      case kRewrite:
        rewrite(tx, tx.id1);
        break;
      case kTwoRewrites:
        rewrite(tx, tx.id1);
        rewrite(tx, tx.id2);
        break;
      case kDelete: {
        const UserState u = s.users.at(tx.id1);
        expect_record(tx, tx.id1);
        for (int k = 1; k <= kKeys; ++k) {
          const std::string key = UserKey(k, tx.id1, u.version);
          if (key.empty()) continue;
          BTDeleteKey(fb, k, u.ref, key);
          if (!IsamOK) WriterFails(s, tx, "delete key");
        }
        BTDeleteRec(fb, u.ref);
        if (!IsamOK) WriterFails(s, tx, "delete record");
        s.users.erase(tx.id1);
        break;
      }
      case kTouch: {
        UserState& u = s.users.at(tx.id1);
        expect_record(tx, tx.id1);
        UserState next = u;
        next.touch += 1;
        BTPutRec(fb, u.ref, UserRecord(tx.id1, next), false);
        if (!IsamOK) WriterFails(s, tx, "put record");
        u = next;
        break;
      }
      case kTxTypes:
        break;
    }
    if (!Retried([&] { BTUnLockFileBlock(fb); })) WriterFails(s, tx, "unlock");
    Send(s.out, Msg{'D', tx, added_ref, 0});
  }
}

// --- The driver ---------------------------------------------------------------------

struct Options {
  std::optional<long> cycles;
  std::optional<double> seconds;
  NetSupportType net = MsNet;
  std::string dir;
  unsigned seed = 0;
  int max_delay_ms = 40;
  long report_every = 1000;
};

struct Stats {
  long cycles = 0;
  long kills = 0;
  long acked = 0;
  long in_flight = 0;
  long in_flight_there = 0;
  long in_flight_absent = 0;
  long survivor_repairs = 0;  // cycles in which a live writer went on after another was killed
  long by_type_there[kTxTypes] = {};
  long by_type_absent[kTxTypes] = {};
};

std::string DosName(const std::string& dir, const char* name) {
  std::string s = dir + "/" + name;
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// What the file block holds, read and cross-checked through the engine.
// Empty on success, else what is wrong.
std::string ReadActual(IsamFileBlockPtr fb, Model& actual) {
  actual.clear();
  std::vector<std::pair<std::string, std::int32_t>> walked[kKeys + 1];
  for (int k = 1; k <= kKeys; ++k) {
    BTClearKey(fb, k);
    std::string key;
    std::int32_t ref = 0;
    for (;;) {
      BTNextKey(fb, k, ref, key);
      if (!IsamOK) break;
      walked[k].emplace_back(key, ref);
    }
    if (IsamError != kIsamNoLargerKey) return "walking key " + std::to_string(k) + ": " + std::to_string(IsamError);
  }
  std::vector<std::uint8_t> rec(kRecLen);
  for (const auto& [key, ref] : walked[5]) {
    BTGetRec(fb, ref, rec, false);
    if (!IsamOK) return "record " + std::to_string(ref) + " cannot be read";
    std::int32_t fields[4];
    std::memcpy(fields, rec.data(), sizeof fields);
    const int id = fields[1];
    UserState u{fields[2], fields[3], ref};
    if (IdKey(id) != key) return "record " + std::to_string(ref) + " holds user " + std::to_string(id) + ", key 5 says " + key;
    if (rec != UserRecord(id, u)) return "record " + std::to_string(ref) + " of user " + std::to_string(id) + " is not whole";
    if (!actual.emplace(id, u).second) return "user " + std::to_string(id) + " twice";
  }
  for (int k = 1; k <= kKeys; ++k) {
    std::vector<std::pair<std::string, std::int32_t>> expected;
    for (const auto& [id, u] : actual) {
      const std::string key = UserKey(k, id, u.version);
      if (!key.empty()) expected.emplace_back(key, u.ref);
    }
    std::vector<std::pair<std::string, std::int32_t>> got = walked[k];
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    if (got != expected) {
      std::string diff;
      std::vector<std::pair<std::string, std::int32_t>> extra, missing;
      std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(extra));
      std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
      for (const auto& [key, ref] : extra) diff += " +" + key + "/" + std::to_string(ref);
      for (const auto& [key, ref] : missing) diff += " -" + key + "/" + std::to_string(ref);
      return "key " + std::to_string(k) + " does not match the records:" + diff.substr(0, 400);
    }
  }
  if (BTUsedRecs(fb) != static_cast<std::int32_t>(actual.size())) {
    return std::to_string(BTUsedRecs(fb)) + " live slots for " + std::to_string(actual.size()) + " users";
  }
  return {};
}

bool SameUsers(const Model& a, const Model& b, bool refs_of_a_known) {
  if (a.size() != b.size()) return false;
  for (const auto& [id, u] : a) {
    const auto it = b.find(id);
    if (it == b.end() || it->second.version != u.version || it->second.touch != u.touch) return false;
    if (refs_of_a_known && it->second.ref != u.ref) return false;
  }
  return true;
}

Model OwnedBy(const Model& m, int w, int writers) {
  Model out;
  for (const auto& [id, u] : m) {
    if (id % writers == w) out.emplace(id, u);
  }
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: isam_kill_soak [--cycles N] [--seconds S] [--net nonet|msnet|novell] [--dir DIR]\n"
               "                      [--seed X] [--max-delay-ms M] [--report-every N]\n");
  return 2;
}

void Report(const Stats& st, double elapsed) {
  std::printf(
      "cycles %ld  kills %ld  transactions acknowledged %ld  in flight at the kill %ld (there %ld, absent "
      "%ld)  survivor repairs %ld  %.0f s\n",
      st.cycles, st.kills, st.acked, st.in_flight, st.in_flight_there, st.in_flight_absent, st.survivor_repairs,
      elapsed);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has = i + 1 < argc;
    if (a == "--cycles" && has) {
      o.cycles = std::atol(argv[++i]);
    } else if (a == "--seconds" && has) {
      o.seconds = std::atof(argv[++i]);
    } else if (a == "--net" && has) {
      const std::string v = argv[++i];
      if (v == "nonet") {
        o.net = NoNet;
      } else if (v == "msnet") {
        o.net = MsNet;
      } else if (v == "novell") {
        o.net = Novell;
      } else {
        return Usage();
      }
    } else if (a == "--dir" && has) {
      o.dir = argv[++i];
    } else if (a == "--seed" && has) {
      o.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--max-delay-ms" && has) {
      o.max_delay_ms = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--report-every" && has) {
      o.report_every = std::max(1L, std::atol(argv[++i]));
    } else {
      return Usage();
    }
  }
  if (!o.cycles && !o.seconds) o.cycles = 1000;
  if (o.seed == 0) o.seed = std::random_device{}();
  if (o.dir.empty()) o.dir = (fs::temp_directory_path() / ("isam_kill_soak." + std::to_string(getpid()))).string();
  fs::create_directories(o.dir);
  const int writers = o.net == NoNet ? 1 : 2;
  const std::string name = DosName(o.dir, "USERS");
  std::printf("isam_kill_soak: %s, %d writer%s, seed %u, directory %s\n",
              o.net == NoNet ? "no network" : o.net == MsNet ? "MsNet" : "Novell", writers, writers > 1 ? "s" : "",
              o.seed, o.dir.c_str());

  BTInitIsam(o.net, 0x40000000, 0);
  IsamInstallNetModule();
  ExtendHandles(64);
  IsamIndDescr keys{};
  const int lens[kKeys] = {30, 35, 3, 25, 5, 25};
  const bool dups[kKeys] = {false, true, true, false, false, true};
  for (int k = 0; k < kKeys; ++k) keys.Key[k] = {static_cast<std::uint8_t>(lens[k]), dups[k]};
  BTCreateFileBlock(name, kRecLen, kKeys, keys);
  if (!IsamOK) {
    std::fprintf(stderr, "cannot create %s: %u\n", name.c_str(), static_cast<unsigned>(IsamError));
    return 2;
  }
  IsamResetEngine();

  Model model;
  std::vector<int> next_id(static_cast<std::size_t>(writers));
  for (int w = 0; w < writers; ++w) next_id[static_cast<std::size_t>(w)] = w == 0 ? writers : w;
  std::mt19937 rng(o.seed);
  Stats st;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  signal(SIGPIPE, SIG_IGN);

  for (;;) {
    if (o.cycles && st.cycles >= *o.cycles) break;
    if (o.seconds && elapsed() >= *o.seconds) break;
    const long cycle = st.cycles + 1;

    // Writers, forked with the model of their users.
    std::vector<pid_t> pids;
    std::vector<int> pipes;
    for (int w = 0; w < writers; ++w) {
      int p[2];
      if (pipe(p) != 0) return 2;
      WriterSetup s{name, o.net, w, writers, next_id[static_cast<std::size_t>(w)], OwnedBy(model, w, writers),
                    static_cast<unsigned>(rng()), p[1]};
      const pid_t pid = fork();
      if (pid == 0) {
        close(p[0]);
        alarm(120);
        RunWriter(s);
      }
      close(p[1]);
      pids.push_back(pid);
      pipes.push_back(p[0]);
    }

    // Let them work, then kill them: all at once, or (two writers) one
    // first and the other a moment later, after its next lock repaired.
    std::vector<std::optional<Tx>> open_tx(static_cast<std::size_t>(writers));
    std::vector<Msg> done;  // acknowledged, in order per writer
    std::vector<std::vector<Msg>> acks(static_cast<std::size_t>(writers));
    bool failed_writer = false;
    auto drain = [&](int w, int timeout_ms) {
      pollfd pfd{pipes[static_cast<std::size_t>(w)], POLLIN, 0};
      while (poll(&pfd, 1, timeout_ms) > 0) {
        Msg m{};
        const ssize_t got = read(pfd.fd, &m, sizeof m);
        if (got != static_cast<ssize_t>(sizeof m)) break;
        if (m.kind == 'B') {
          open_tx[static_cast<std::size_t>(w)] = m.tx;
          if (m.tx.type == kAdd) next_id[static_cast<std::size_t>(w)] = m.tx.id1 + writers;
        } else if (m.kind == 'D') {
          open_tx[static_cast<std::size_t>(w)].reset();
          acks[static_cast<std::size_t>(w)].push_back(m);
        } else {
          failed_writer = true;
        }
        timeout_ms = 0;
      }
    };
    auto wait_ms = [&](int ms) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd pfds[2];
        for (int w = 0; w < writers; ++w) pfds[w] = pollfd{pipes[static_cast<std::size_t>(w)], POLLIN, 0};
        poll(pfds, static_cast<nfds_t>(writers), static_cast<int>(left));
        for (int w = 0; w < writers; ++w) drain(w, 0);
      }
    };
    auto kill_writer = [&](int w) {
      kill(pids[static_cast<std::size_t>(w)], SIGKILL);
      int status = 0;
      waitpid(pids[static_cast<std::size_t>(w)], &status, 0);
      drain(w, 0);
      if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) failed_writer = true;
      ++st.kills;
    };
    // Mostly short lives (the kill lands in the first transactions, where
    // the block is opened and repaired), sometimes long ones.
    const int delay = rng() % 8 == 0 ? static_cast<int>(rng() % (10u * o.max_delay_ms))
                                     : static_cast<int>(rng() % static_cast<unsigned>(o.max_delay_ms));
    // A moment in microseconds as well, so that the kill falls anywhere.
    wait_ms(delay);
    usleep(rng() % 1000);
    if (writers > 1 && rng() % 2 == 0) {
      const int first = static_cast<int>(rng() % 2);
      kill_writer(first);
      wait_ms(1 + static_cast<int>(rng() % static_cast<unsigned>(o.max_delay_ms)));
      kill_writer(1 - first);
      ++st.survivor_repairs;
    } else {
      for (int w = 0; w < writers; ++w) kill(pids[static_cast<std::size_t>(w)], SIGKILL);
      for (int w = 0; w < writers; ++w) kill_writer(w);
    }
    for (int fd : pipes) close(fd);

    // The model after the acknowledged transactions.
    for (int w = 0; w < writers; ++w) {
      for (const Msg& m : acks[static_cast<std::size_t>(w)]) {
        model = Apply(model, m.tx);
        if (m.tx.type == kAdd) model[m.tx.id1].ref = m.ref;
        ++st.acked;
      }
    }

    // Open (the repair), read and check.
    std::string failure;
    if (failed_writer) failure = "a writer failed (see its message above) or ended by itself";
    BTInitIsam(o.net, 0x40000000, 0);
    IsamInstallNetModule();
    IsamFileBlockPtr fb = nullptr;
    Model actual;
    if (failure.empty()) {
      for (int i = 0; i < 100 && !fb; ++i) {
        BTOpenFileBlock(fb, name, false, false, true, o.net != NoNet);
        if (!IsamOK && BTIsamErrorClass() != 2) break;
      }
      if (!fb) failure = "open after the kill: IsamError " + std::to_string(IsamError);
    }
    if (failure.empty()) {
      failure = ReadActual(fb, actual);
      const IsamCheckReport open_check = CheckInvariants(*fb);
      if (failure.empty() && !open_check.consistent()) failure = "open block: " + open_check.problems.front();
      BTCloseFileBlock(fb);
      if (failure.empty() && !IsamOK) failure = "close: IsamError " + std::to_string(IsamError);
    }
    if (failure.empty()) {
      const IsamCheckReport r = IsamCheckFileBlock(name);
      if (!r.consistent()) {
        failure = "checker: " + (r.problems.empty() ? std::string("unreadable") : r.problems.front());
      } else if (r.slots_on_no_chain > 0) {
        failure = "checker: " + std::to_string(r.slots_on_no_chain) + " data slots on no free chain, the first " +
                  std::to_string(r.first_slot_on_no_chain);
      } else if (r.records_in_no_index > 0) {
        failure = "checker: " + std::to_string(r.records_in_no_index) + " records in no index, the first " +
                  std::to_string(r.first_record_in_no_index);
      }
    }
    // Each writer's users: the model, with its open transaction wholly
    // there or wholly absent.
    for (int w = 0; w < writers && failure.empty(); ++w) {
      const Model found = OwnedBy(actual, w, writers);
      const Model before = OwnedBy(model, w, writers);
      const std::optional<Tx>& tx = open_tx[static_cast<std::size_t>(w)];
      if (SameUsers(before, found, true)) {
        if (tx) {
          ++st.in_flight;
          ++st.in_flight_absent;
          ++st.by_type_absent[tx->type];
        }
        continue;
      }
      if (tx && SameUsers(Apply(before, *tx), found, false)) {
        // Refs of the users that were there must not have moved.
        bool refs_kept = true;
        for (const auto& [id, u] : before) {
          const auto it = found.find(id);
          if (it != found.end() && it->second.ref != u.ref) refs_kept = false;
        }
        if (refs_kept) {
          ++st.in_flight;
          ++st.in_flight_there;
          ++st.by_type_there[tx->type];
          continue;
        }
      }
      failure = "writer " + std::to_string(w) + ": the users match neither the acknowledged transactions nor them" +
                " with the open one (" + (tx ? kTxNames[tx->type] : "none") + " " +
                (tx ? std::to_string(tx->id1) : "") + ")";
    }
    IsamResetEngine();
    ++st.cycles;
    if (!failure.empty()) {
      std::printf("FAILED in cycle %ld: %s\nfiles left in %s\n", cycle, failure.c_str(), o.dir.c_str());
      Report(st, elapsed());
      return 1;
    }
    model = actual;
    if (st.cycles % o.report_every == 0) Report(st, elapsed());
  }
  Report(st, elapsed());
  std::printf("by transaction, open at the kill: ");
  for (int t = 0; t < kTxTypes; ++t) {
    std::printf("%s%s %ld there / %ld absent", t ? ", " : "", kTxNames[t], st.by_type_there[t], st.by_type_absent[t]);
  }
  std::printf("\nall %ld cycles passed; %zu users at the end\n", st.cycles, model.size());
  fs::remove_all(o.dir);
  return 0;
}
