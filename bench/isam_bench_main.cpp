// isam_bench: the ISAM engine side by side with SQLite, LMDB and Berkeley DB
// on the same data. 100,000 keys of up to 30 bytes mapping to record
// numbers: exact lookups, a full walk in key order, inserts in random order
// and deletes in random order; and rewrites of a record with six indexed
// keys (the user database's layout) changing every key. Prints each figure
// (ns per operation) and, per operation, each store's time over ISAM's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>

#include "isam_bench_stores.h"

namespace bench {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "isam_bench: %s\n", what.c_str());
  std::exit(2);
}

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 100000;
constexpr int kUsers = 20000;

struct Data {
  std::vector<std::string> keys;  // keys[i] maps to record i + 1
  std::vector<int> insert_order;  // random permutations of 0..kKeys-1
  std::vector<int> lookup_order;
  std::vector<int> delete_order;
  std::vector<UserKeys> users[2];  // each user's keys, before and after
  std::vector<int> update_order;
  std::vector<std::uint8_t> rec = std::vector<std::uint8_t>(kUserRecLen, 0x41);

  Data() {
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> len(8, 30);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::map<std::string, int> seen;
    while (static_cast<int>(keys.size()) < kKeys) {
      std::string k(static_cast<std::size_t>(len(rng)), ' ');
      for (char& c : k) c = static_cast<char>(letter(rng));
      if (seen.emplace(k, 0).second) keys.push_back(k);
    }
    for (auto* order : {&insert_order, &lookup_order, &delete_order}) {
      order->resize(kKeys);
      for (int i = 0; i < kKeys; ++i) (*order)[static_cast<std::size_t>(i)] = i;
      std::shuffle(order->begin(), order->end(), rng);
    }
    for (int version = 0; version < 2; ++version) {
      for (int u = 1; u <= kUsers; ++u) users[version].push_back(UserKey(rng, u, version));
    }
    update_order.resize(kUsers);
    for (int i = 0; i < kUsers; ++i) update_order[static_cast<std::size_t>(i)] = i;
    std::shuffle(update_order.begin(), update_order.end(), rng);
  }

  // Unique keys carry the record number and version in base 36, so that they
  // stay unique; the others are random and repeat.
  static UserKeys UserKey(std::mt19937& rng, int ref, int version) {
    std::uniform_int_distribution<int> letter('A', 'Z');
    UserKeys keys;
    for (int k = 0; k < kUserKeys; ++k) {
      const int len = kUserKeyLen[k];
      std::string s(static_cast<std::size_t>(len), ' ');
      for (char& c : s) c = static_cast<char>(letter(rng));
      if (!kUserKeyDup[k]) {
        int id = version * 1000000 + ref;
        for (int i = 0; i < 5 && i < len; ++i, id /= 36)
          s[s.size() - 1 - i] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[id % 36];
      }
      keys[k] = s;
    }
    return keys;
  }
};

const Data& TheData() {
  static const Data d;
  return d;
}

// A fresh directory per store and workload.
fs::path FreshDir(const std::string& what) {
  static const fs::path root = [] {
    fs::path p = fs::temp_directory_path() / ("isam_bench." + std::to_string(std::random_device{}()));
    fs::create_directories(p);
    return p;
  }();
  static int n = 0;
  fs::path dir = root / (what + "." + std::to_string(++n));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void RemoveRoot() { fs::remove_all(FreshDir("x").parent_path()); }

using KeyFactory = std::unique_ptr<KeyStore> (*)();
using UserFactory = std::unique_ptr<UserStore> (*)();

void Fill(KeyStore& s) {
  const Data& d = TheData();
  for (const int i : d.insert_order) s.Insert(d.keys[static_cast<std::size_t>(i)], i + 1);
  s.Commit();
}

void BmInsert(benchmark::State& state, KeyFactory make) {
  const Data& d = TheData();
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make();
    s->Create(FreshDir(s->Name() + ".insert"));
    state.ResumeTiming();
    Fill(*s);
    state.PauseTiming();
    s->Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.keys.size()));
}

void BmDelete(benchmark::State& state, KeyFactory make) {
  const Data& d = TheData();
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make();
    s->Create(FreshDir(s->Name() + ".delete"));
    Fill(*s);
    state.ResumeTiming();
    for (const int i : d.delete_order) s->Erase(d.keys[static_cast<std::size_t>(i)]);
    s->Commit();
    state.PauseTiming();
    std::int32_t ref = 0;
    if (s->Find(d.keys[0], ref)) Die(s->Name() + ": key still there after delete");
    s->Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.keys.size()));
}

// Lookups and walks share one filled store per kind.
KeyStore& Filled(KeyFactory make) {
  static std::map<KeyFactory, std::unique_ptr<KeyStore>> stores;
  auto& s = stores[make];
  if (!s) {
    s = make();
    s->Create(FreshDir(s->Name() + ".read"));
    Fill(*s);
  }
  return *s;
}

void BmFind(benchmark::State& state, KeyFactory make) {
  const Data& d = TheData();
  KeyStore& s = Filled(make);
  for (auto _ : state) {
    for (const int i : d.lookup_order) {
      std::int32_t ref = 0;
      if (!s.Find(d.keys[static_cast<std::size_t>(i)], ref) || ref != i + 1)
        Die(s.Name() + ": lookup failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.keys.size()));
}

void BmWalk(benchmark::State& state, KeyFactory make) {
  const Data& d = TheData();
  KeyStore& s = Filled(make);
  for (auto _ : state) {
    if (s.Walk() != d.keys.size()) Die(s.Name() + ": walk is short");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.keys.size()));
}

void BmUpdate6(benchmark::State& state, UserFactory make) {
  const Data& d = TheData();
  for (auto _ : state) {
    state.PauseTiming();
    auto s = make();
    s->Create(FreshDir(s->Name() + ".users"));
    for (int u = 0; u < kUsers; ++u) s->Add(u + 1, d.users[0][static_cast<std::size_t>(u)], d.rec);
    s->Commit();
    state.ResumeTiming();
    for (const int u : d.update_order) {
      s->Update(u + 1, d.users[0][static_cast<std::size_t>(u)], d.users[1][static_cast<std::size_t>(u)],
                d.rec);
    }
    s->Commit();
    state.PauseTiming();
    s->Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kUsers);
}

// Keeps every run's time per item for the comparison table.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const auto items = r.counters.find("items_per_second");
      if (items == r.counters.end() || items->second.value <= 0) continue;
      const std::string name = r.benchmark_name();
      const auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      const auto end = name.find('/', slash + 1);
      const std::string op = name.substr(0, slash);
      const std::string store = name.substr(slash + 1, end == std::string::npos ? end : end - slash - 1);
      ns_per_item[op][store] = 1e9 / items->second.value;
    }
  }
  std::map<std::string, std::map<std::string, double>> ns_per_item;
};

void PrintTable(const CollectingReporter& r) {
  const char* stores[] = {"isam", "sqlite", "lmdb", "bdb"};
  std::printf("\n%-10s %12s %12s %12s %12s   %s\n", "ns/op", "isam", "sqlite", "lmdb", "bdb",
              "ratios other/isam (>1: isam faster)");
  for (const auto& [op, by_store] : r.ns_per_item) {
    std::printf("%-10s", op.c_str());
    for (const char* s : stores) {
      const auto it = by_store.find(s);
      std::printf(" %12.1f", it == by_store.end() ? 0.0 : it->second);
    }
    const auto isam = by_store.find("isam");
    std::printf("  ");
    for (std::size_t i = 1; i < std::size(stores); ++i) {
      const auto it = by_store.find(stores[i]);
      if (isam != by_store.end() && it != by_store.end()) {
        std::printf(" %s %.2fx", stores[i], it->second / isam->second);
      }
    }
    std::printf("\n");
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  struct Kind {
    const char* name;
    KeyFactory keys;
    UserFactory users;
  };
  const Kind kinds[] = {{"isam", MakeIsamKeyStore, MakeIsamUserStore},
                        {"sqlite", MakeSqliteKeyStore, MakeSqliteUserStore},
                        {"lmdb", MakeLmdbKeyStore, MakeLmdbUserStore},
                        {"bdb", MakeBdbKeyStore, MakeBdbUserStore}};
  for (const Kind& k : kinds) {
    const std::string s = k.name;
    benchmark::RegisterBenchmark(("find/" + s).c_str(), BmFind, k.keys)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark(("walk/" + s).c_str(), BmWalk, k.keys)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark(("insert/" + s).c_str(), BmInsert, k.keys)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("delete/" + s).c_str(), BmDelete, k.keys)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("update6/" + s).c_str(), BmUpdate6, k.users)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  benchmark::Initialize(&argc, argv);
  TheData();
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter);
  benchmark::Shutdown();
  RemoveRoot();
  return 0;
}
