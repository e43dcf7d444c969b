// nodeinfo_lock_bench: N processes, one shared NODEINFO.DAT record.
//
// Each process opens NODEINFO.DAT through the shared-file layer, the way a
// node does, and then, released by one barrier together with the others,
// updates record 0 in a loop: read it locked, add one to TotalCalls, write
// it back (which releases the lock). The network variant is the engine's
// (MsNet by default), so a refused lock goes through the engine's attempts
// and the shared-file retry rule exactly as in the door.
//
//   nodeinfo_lock_bench [--procs N] [--updates K | --seconds S]
//                       [--net msnet|novell] [--dir DIR]
//
// Defaults: 64 processes, 1000 updates each. With --seconds every process
// updates until the time is up instead of a fixed count.
//
// Reported: updates per second over the whole run (first release to the last
// process done), and per process the time it spent waiting for the lock
// (summed over its updates), its longest single wait and its run time, each
// as min, median, max and max/median (and with --seconds the updates each
// process made). The final TotalCalls must equal the updates
// made: a lost update ends the run with exit code 1.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_state.h"
#include "data/isam/isam.h"
#include "data/shared_file.h"
#include "records/qvtype_node.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;

constexpr int kRecords = 252;

struct Options {
  int procs = 64;
  long updates = 1000;
  double seconds = 0;
  NetSupportType net = MsNet;
  std::string dir;
};

// What one process sends back; small enough for one atomic pipe write.
struct Result {
  int ok = 0;
  long updates = 0;
  std::int64_t start_ns = 0;
  std::int64_t end_ns = 0;
  std::int64_t wait_ns = 0;      // summed lock waits
  std::int64_t max_wait_ns = 0;  // longest single one
};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: nodeinfo_lock_bench [--procs N] [--updates K | --seconds S] [--net msnet|novell] "
               "[--dir DIR]\n");
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) Usage();
    const std::string v = argv[++i];
    if (a == "--procs") {
      o.procs = std::atoi(v.c_str());
    } else if (a == "--updates") {
      o.updates = std::atol(v.c_str());
    } else if (a == "--seconds") {
      o.seconds = std::atof(v.c_str());
    } else if (a == "--net") {
      if (v == "msnet") {
        o.net = MsNet;
      } else if (v == "novell") {
        o.net = Novell;
      } else {
        Usage();
      }
    } else if (a == "--dir") {
      o.dir = v;
    } else {
      Usage();
    }
  }
  if (o.procs < 1 || o.procs > 250 || (o.seconds <= 0 && o.updates < 1)) Usage();
  return o;
}

void CreateFile(const std::string& path) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kRecords) * kNodeInfoRecSize, 0);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    std::exit(2);
  }
}

// One node's loop; runs in the child.
Result Node(const Options& o, const std::string& path, int barrier_fd) {
  Result r;
  IsamResetEngine();
  if (BTInitIsam(o.net, 0x40000000, 0) <= 0) return r;
  Data().File.Reset();
  FileVar f;
  OpenFile(f, path, kNodeInfoRecSize);
  char go;
  if (read(barrier_fd, &go, 1) != 0) return r;  // released when the driver closes it
  r.start_ns = NowNs();
  const std::int64_t stop_ns = o.seconds > 0 ? r.start_ns + static_cast<std::int64_t>(o.seconds * 1e9) : 0;
  TMasterInfo m{};
  for (;;) {
    if (stop_ns ? NowNs() >= stop_ns : r.updates >= o.updates) break;
    const std::int64_t t0 = NowNs();
    ReadFile(f, 0, m, true);
    const std::int64_t waited = NowNs() - t0;
    ++m.TotalCalls;
    WriteFile(f, 0, m);
    r.wait_ns += waited;
    r.max_wait_ns = std::max(r.max_wait_ns, waited);
    ++r.updates;
  }
  r.end_ns = NowNs();
  CloseFile(f);
  r.ok = 1;
  return r;
}

struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  Spread s;
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.min = v.front();
  s.max = v.back();
  return s;
}

void PrintSpread(const char* what, const std::vector<double>& v, const char* unit) {
  const Spread s = SpreadOf(v);
  std::printf("  %-24s min %9.2f  median %9.2f  max %9.2f %s  max/median %6.2f\n", what, s.min, s.median,
              s.max, unit, s.median > 0 ? s.max / s.median : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const bool own_dir = o.dir.empty();
  const fs::path dir =
      own_dir ? fs::temp_directory_path() / ("nodeinfo-lock-" + std::to_string(getpid())) : fs::path(o.dir);
  fs::create_directories(dir);
  const std::string path = (dir / "NODEINFO.DAT").string();
  CreateFile(path);

  int barrier[2], results[2];
  if (pipe(barrier) != 0 || pipe(results) != 0) return 2;
  std::vector<pid_t> children;
  for (int i = 0; i < o.procs; ++i) {
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      close(barrier[1]);
      close(results[0]);
      Result r;
      try {
        r = Node(o, path, barrier[0]);
      } catch (...) {
        r.ok = 0;  // the program's fatal exit (a give-up) unwinds to here
      }
      const bool sent = write(results[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
      _exit(sent && r.ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(barrier[0]);
  close(results[1]);
  usleep(200 * 1000);  // let every node open the file and reach the barrier
  close(barrier[1]);

  std::vector<Result> got;
  Result r;
  while (read(results[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) got.push_back(r);
  int failed = 0;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }

  std::int64_t first = INT64_MAX, last = 0;
  long total = 0;
  std::vector<double> wait_ms, max_wait_ms, run_ms, updates;
  for (const Result& x : got) {
    if (!x.ok) continue;
    first = std::min(first, x.start_ns);
    last = std::max(last, x.end_ns);
    total += x.updates;
    wait_ms.push_back(x.wait_ns / 1e6);
    max_wait_ms.push_back(x.max_wait_ns / 1e6);
    run_ms.push_back((x.end_ns - x.start_ns) / 1e6);
    updates.push_back(static_cast<double>(x.updates));
  }

  TMasterInfo m{};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  const bool read_back = f != nullptr && std::fread(&m, sizeof m, 1, f) == 1;
  if (f != nullptr) std::fclose(f);
  if (own_dir) fs::remove_all(dir);

  std::printf("nodeinfo_lock_bench: %d processes, %s, %s\n", o.procs, o.net == MsNet ? "MsNet" : "Novell",
              o.seconds > 0 ? (std::to_string(o.seconds) + " s each").c_str()
                            : (std::to_string(o.updates) + " updates each").c_str());
  if (got.empty() || wait_ms.empty()) {
    std::printf("no process finished\n");
    return 1;
  }
  const double wall_s = (last - first) / 1e9;
  std::printf("  updates %ld in %.3f s: %.0f updates/s\n", total, wall_s, total / wall_s);
  PrintSpread("lock wait per process", wait_ms, "ms");
  PrintSpread("longest single wait", max_wait_ms, "ms");
  PrintSpread("run time per process", run_ms, "ms");
  if (o.seconds > 0) PrintSpread("updates per process", updates, "  ");
  std::printf("  processes failed: %d\n", failed);
  if (!read_back || m.TotalCalls != total) {
    std::printf("  LOST UPDATES: TotalCalls %d, updates made %ld\n", m.TotalCalls, total);
    return 1;
  }
  return failed ? 1 : 0;
}
