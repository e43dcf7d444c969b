// The lookups of the address dialogue on the 1996 world list (33,699
// addresses): VerifyAddress (one key-1 search) and GetAddress (the search,
// the record and one line of the text), over every address of the list,
// in a shuffled order (typed addresses: neither the page buffer nor the
// text buffer helps) and in key order (a listing walks a net this way).
// Reported as lookups per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/isam/isam.h"
#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_lookup.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

struct Address {
  std::uint16_t zone, net, node;
};

// The compiled list, opened once for all benchmarks.
class WorldList {
 public:
  WorldList()
      : dir_(fs::temp_directory_path() / ("qvbench.dialogue." + std::to_string(std::random_device{}()))) {
    fs::create_directories(dir_);
    qv::NodeListCompileOptions o;
    o.NodeListPath = std::string(QV_TEST_DATA_DIR) + "/nodelists/NODELIST.362";
    o.OutDir = dir_.string();
    o.DefaultCost = 100;
    const auto r = qv::CompileNodeList(o);
    if (r.Status != qv::NodeListCompileStatus::kOk) {
      error_ = r.Error;
      return;
    }
    qv::BTInitIsam(qv::NoNet, 0x40000000, 0);
    env_.Set("QVNODELIST", dir_.string());
    qv::NodeAddressType origin{};
    if (!lookup_.Open(origin)) {
      error_ = "the nodelist does not open";
      return;
    }
    // Every address under key 1, in a fixed shuffled order.
    std::int32_t ref = 0;
    std::string key;
    lookup_.FidoDB.ClearKey(qv::nodelist::ZoneNetNodeKey);
    while (lookup_.FidoDB.NextKey(qv::nodelist::ZoneNetNodeKey, ref, key)) {
      const auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(key[at]) << 8 |
                                          static_cast<unsigned char>(key[at + 1]));
      };
      addresses_.push_back({word(0), word(2), word(4)});
    }
    shuffled_ = addresses_;
    std::shuffle(shuffled_.begin(), shuffled_.end(), std::mt19937(362));
  }
  ~WorldList() {
    lookup_.Close();
    qv::IsamResetEngine();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  qv::NodeListLookup& lookup() { return lookup_; }
  // Arg 0: shuffled; 1: key order.
  const std::vector<Address>& addresses(std::int64_t in_key_order) const {
    return in_key_order ? addresses_ : shuffled_;
  }
  const std::string& error() const { return error_; }

 private:
  fs::path dir_;
  qv::platform::FakeEnvironment env_;
  qv::platform::ScopedEnvironment scoped_{env_};
  qv::NodeListLookup lookup_;
  std::vector<Address> addresses_, shuffled_;
  std::string error_;
};

WorldList& World() {
  static WorldList world;
  return world;
}

void BM_VerifyAddress(benchmark::State& state) {
  WorldList& w = World();
  if (!w.error().empty()) return state.SkipWithError(w.error().c_str());
  const auto& a = w.addresses(state.range(0));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const Address& x = a[i++ % a.size()];
    found += w.lookup().VerifyAddress(x.zone, x.net, x.node);
  }
  if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("an address was not found");
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyAddress)->ArgName("key_order")->Arg(0)->Arg(1);

void BM_GetAddress(benchmark::State& state) {
  WorldList& w = World();
  if (!w.error().empty()) return state.SkipWithError(w.error().c_str());
  const auto type = static_cast<qv::GetAddrType>(state.range(0));
  const auto& a = w.addresses(state.range(1));
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const Address& x = a[i++ % a.size()];
    bytes += w.lookup().GetAddress(x.zone, x.net, x.node, type).size();
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetAddress)
    ->ArgNames({"type", "key_order"})
    ->ArgsProduct({{qv::gaShort, qv::gaLong, qv::gaSearch}, {0, 1}});

}  // namespace
