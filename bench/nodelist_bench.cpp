// The nodelist compiler on the 1996 world list (34,904 lines, 33,699
// addresses): reading the text, planning the database, and the whole compile
// to disk. The goal for the whole compile is under 150 ms wall time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_cost.h"
#include "nodelist/nodelist_db_plan.h"
#include "nodelist/nodelist_text.h"

namespace {

// Times three stages of the nodelist compiler against one test list: parsing text, planning from
// parsed text, and compiling from path to output directory. The first two load the list before
// their timed loops, so disk reads stay out of their figures; the last hands over only paths, so
// its file access counts.
const std::string kList = std::string(QV_TEST_DATA_DIR) + "/nodelists/NODELIST.362";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators copy raw bytes without skipping whitespace; a file that cannot be
  // opened gives an empty string, not an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_ReadNodeListText(benchmark::State& state) {
  const std::string text = ReadFile(kList);
  for (auto _ : state) benchmark::DoNotOptimize(qv::ReadNodeListText(text).Entries.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadNodeListText)->Unit(benchmark::kMillisecond);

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
  namespace fs = std::filesystem;
  // The random suffix keeps simultaneous runs out of each other's output.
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
  // Removed after the loop, so cleanup is not timed.
  fs::remove_all(dir);
}
// Real time includes waiting on the disk, which CPU time would miss.
BENCHMARK(BM_CompileNodeList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
