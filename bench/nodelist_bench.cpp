// The nodelist compiler on the 1996 world list (34,904 lines, 33,699
// addresses) and on a list ten times its size, against crashlist (Debian
// package crashmail), the nodelist indexer of a FidoNet tosser.
//
// First the comparison, in rotating rounds: each round compiles every list
// once with each of
//   qvtool     `qvtool nodelist compile LIST --default-cost 100`, a process
//   compile    CompileNodeList in this process (the same work, no start-up)
//   crashlist  `crashlist DIR`, a process
// in an order that rotates from round to round, and gives one ratio per list
// and per program of ours: crashlist's time over ours (above 1 ours is
// faster). The table shows the medians over the rounds. Every program reads
// the same list in the same directory (a fresh copy on the temporary file
// system, compiled in place: no text to copy) and nobody makes anything
// durable (neither calls fsync). The 10x list is the real one ten times over
// with the zones renumbered (copy c >= 1 has zone z as 8000 + 1000 c + z,
// above every net number of the list), so that every entry is distinct, and a header with its recomputed CRC;
// it is written when the benchmark starts.
//
// Then the Google Benchmark timings of the parts: reading the text,
// planning the database, and the whole compile to disk into another
// directory.
//
//   nodelist_bench [--rounds R] [--scales 1,10] [--qvtool PATH] [--no-compare] [benchmark flags]
//
// --qvtool runs another build's qvtool as the "qvtool" program (an older one,
// to compare before and after).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_cost.h"
#include "nodelist/nodelist_db_plan.h"
#include "nodelist/nodelist_text.h"
#include "nodelist/nodelist_text_crc.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times three stages of the nodelist compiler against one test list: parsing text, planning from
// parsed text, and compiling from path to output directory. The first two load the list before
// their timed loops, so disk reads stay out of their figures; the last hands over only paths, so
// its file access counts.
const std::string kList = std::string(QV_TEST_DATA_DIR) + "/nodelists/NODELIST.362";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "nodelist_bench: %s\n", what.c_str());
  std::exit(2);
}

// --- The lists ---------------------------------------------------------------

// The real list `factor` times over, zone z of copy c >= 1 renumbered
// 8000 + 1000 c + z (the list's nets end below 8000, so no zone's own net is
// one of its other nets), under the real header line with the CRC of the new
// body.
std::string ScaledList(const std::string& text, int factor) {
  if (factor == 1) return text;
  if (factor > 50) Die("a list more than 50 times over would need zones above 65535");
  const std::size_t body_at = text.find('\n') + 1;
  std::string header = text.substr(0, body_at);
  const std::string_view body = std::string_view(text).substr(body_at);
  std::string out_body;
  out_body.reserve(body.size() * static_cast<std::size_t>(factor) + 64);
  for (int c = 0; c < factor; ++c) {
    std::size_t pos = 0;
    while (pos < body.size()) {
      std::size_t end = body.find('\n', pos);
      end = end == std::string_view::npos ? body.size() : end + 1;
      const std::string_view line = body.substr(pos, end - pos);
      if (line.starts_with("Zone,")) {
        const std::size_t comma = line.find(',', 5);
        const int zone = std::stoi(std::string(line.substr(5, comma - 5)));
        out_body += "Zone," + std::to_string(c == 0 ? zone : 8000 + 1000 * c + zone);
        out_body += line.substr(comma);
      } else {
        out_body += line;
      }
      pos = end;
    }
  }
  // The header ends with " : NNNNN"; the new CRC takes its place.
  const std::size_t eol = header.find_first_of("\r\n");
  const std::size_t colon = header.rfind(':', eol);
  if (colon == std::string::npos) Die("the list's first line holds no CRC");
  char crc[8];
  std::snprintf(crc, sizeof crc, "%05u",
                static_cast<unsigned>(qv::CheckNodeListCrc("x\r\n" + out_body).Computed));
  header = header.substr(0, colon) + ": " + crc + header.substr(eol);
  std::string out = header + out_body;
  if (!qv::CheckNodeListCrc(out).Valid()) Die("the scaled list fails its own CRC");
  return out;
}

// --- The programs compared -----------------------------------------------------

// Runs a program with its output thrown away; its exit status.
int Run(const std::vector<std::string>& args, const std::string& cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // crashlist reads its preferences from the current directory as well.
  const fs::path here = fs::current_path();
  fs::current_path(cwd);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path p = fs::path(dir) / name;
    if (fs::exists(p)) return p.string();
  }
  return {};
}

struct Program {
  std::string name;
  std::function<void(const fs::path& dir)> run;  // compiles dir/NODELIST.362 in place
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Compare(int rounds, const std::vector<int>& scales, const std::string& qvtool) {
  const std::string crashlist = FindInPath("crashlist");
  std::vector<Program> programs;
  programs.push_back({"qvtool", [qvtool](const fs::path& dir) {
                        const std::string list = (dir / "NODELIST.362").string();
                        if (Run({qvtool, "nodelist", "compile", list, "--default-cost", "100"}, dir) != 0)
                          Die("qvtool nodelist compile " + list + " failed");
                      }});
  programs.push_back({"compile", [](const fs::path& dir) {
                        qv::NodeListCompileOptions o;
                        o.NodeListPath = (dir / "NODELIST.362").string();
                        o.DefaultCost = 100;
                        const auto r = qv::CompileNodeList(o);
                        if (r.Status != qv::NodeListCompileStatus::kOk) Die("compile: " + r.Error);
                      }});
  if (crashlist.empty()) {
    std::printf(
        "crashlist not found (Debian package crashmail, in the test list of deps.sh): "
        "the comparison with it is skipped\n");
  } else {
    programs.push_back({"crashlist", [crashlist](const fs::path& dir) {
                          if (Run({crashlist, dir.string()}, dir.string()) != 0) Die("crashlist failed");
                        }});
  }

  const fs::path root =
      fs::temp_directory_path() / ("qvbench.nlcompare." + std::to_string(std::random_device{}()));
  const std::string text = ReadFile(kList);
  if (text.empty()) Die("cannot read " + kList);
  std::vector<fs::path> dirs;
  for (int scale : scales) {
    const fs::path dir = root / ("x" + std::to_string(scale));
    fs::create_directories(dir);
    WriteFile(dir / "NODELIST.362", ScaledList(text, scale));
    WriteFile(dir / "cmnodelist.prefs", "NODELIST.362\n");
    dirs.push_back(dir);
  }
  // One untimed run each: caches warm, files there.
  for (const fs::path& dir : dirs)
    for (const Program& p : programs) p.run(dir);

  // times[scale][program] and, when crashlist runs, ratios[scale][program].
  const std::size_t np = programs.size();
  std::vector<std::vector<std::vector<double>>> times(scales.size(), std::vector<std::vector<double>>(np));
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t s = 0; s < scales.size(); ++s) {
      for (std::size_t i = 0; i < np; ++i) {
        const std::size_t p = (i + static_cast<std::size_t>(round)) % np;
        const auto start = Clock::now();
        programs[p].run(dirs[s]);
        times[s][p].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
  }

  std::printf(
      "\n%d rounds, each program once per list and round in rotating order; medians over the rounds\n",
      rounds);
  std::printf("%-6s", "list");
  for (const Program& p : programs) std::printf(" %12s", (p.name + " ms").c_str());
  if (!crashlist.empty())
    for (std::size_t p = 0; p + 1 < np; ++p) std::printf(" %18s", ("crashlist/" + programs[p].name).c_str());
  std::printf("\n");
  for (std::size_t s = 0; s < scales.size(); ++s) {
    std::printf("%-6s", (std::to_string(scales[s]) + "x").c_str());
    for (std::size_t p = 0; p < np; ++p) std::printf(" %12.2f", Median(times[s][p]));
    if (!crashlist.empty()) {
      for (std::size_t p = 0; p + 1 < np; ++p) {
        std::vector<double> ratios;
        for (int r = 0; r < rounds; ++r) ratios.push_back(times[s][np - 1][r] / times[s][p][r]);
        std::printf(" %18.2f", Median(ratios));
      }
    }
    std::printf("\n");
  }
  if (!crashlist.empty()) std::printf("(a ratio above 1: ours is faster than crashlist)\n\n");
  fs::remove_all(root);
}

// --- The parts -----------------------------------------------------------------

void BM_ReadNodeListText(benchmark::State& state) {
  const std::string text = ReadFile(kList);
  for (auto _ : state) benchmark::DoNotOptimize(qv::ReadNodeListText(text).Entries.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadNodeListText)->Unit(benchmark::kMillisecond);

void BM_NodeListCrc(benchmark::State& state) {
  const std::string text = ReadFile(kList);
  for (auto _ : state) benchmark::DoNotOptimize(qv::CheckNodeListCrc(text).Computed);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NodeListCrc)->Unit(benchmark::kMillisecond);

void BM_PlanNodeListDb(benchmark::State& state) {
  const std::string text = ReadFile(kList);
  // Parsed once, outside the loop, so only planning is timed.
  const qv::NodeListText nl = qv::ReadNodeListText(text);
  const qv::CostTable cost = qv::CostTable::Uniform(100);
  for (auto _ : state)
    benchmark::DoNotOptimize(qv::PlanNodeListDb(nl, cost, "NODELIST.362", 0).Records.size());
}
BENCHMARK(BM_PlanNodeListDb)->Unit(benchmark::kMillisecond);

void BM_CompileNodeList(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("qvbench.nodelist." + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  qv::NodeListCompileOptions o;
  o.NodeListPath = kList;
  o.OutDir = dir.string();
  o.DefaultCost = 100;
  for (auto _ : state) {
    const auto r = qv::CompileNodeList(o);
    if (r.Status != qv::NodeListCompileStatus::kOk) state.SkipWithError(r.Error.c_str());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_CompileNodeList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::vector<int> scales = {1, 10};
  bool compare = true;
  std::string qvtool = QV_QVTOOL_PATH;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--scales" && i + 1 < argc) {
      scales.clear();
      std::stringstream list(argv[++i]);
      for (std::string s; std::getline(list, s, ',');)
        if (std::atoi(s.c_str()) >= 1) scales.push_back(std::atoi(s.c_str()));
      if (scales.empty()) Die("--scales: give factors such as 1,10");
    } else if (a == "--qvtool" && i + 1 < argc) {
      qvtool = argv[++i];
    } else if (a == "--no-compare") {
      compare = false;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (compare) Compare(rounds, scales, qvtool);
  int bench_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&bench_argc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(bench_argc, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
