// isam_bench: the ISAM engine side by side with SQLite, LMDB and Berkeley DB
// on the same data, in rotating rounds.
//
// Keys of 8 to 30 random letters mapping to record numbers, at each size
// (10,000, 100,000 and 1,000,000 by default): inserts in random order (and
// the commit that hands them to the operating system), exact lookups in
// random order, one walk over every key in order, deletes in random order
// (and their commit); and, for a fifth of the keys up to 20,000 users,
// rewrites of a record with six indexed keys (the user database's layout)
// changing every key.
//
// Fair terms: every store gets the same cache budget (--cache-mb), none
// makes anything durable (isam_bench_stores.h), and every walk reads the
// keys in place, without copying them out. The engine runs twice, with
// its page copies ("isam") and without them ("isam-nocopy"). Each round runs
// every store once per size, in an order that rotates from round to round;
// each round gives one ratio per store and operation (its time over the
// engine's, >1: the engine is faster), and the table shows the medians over
// the rounds of the times and of the ratios. Lookups and the walk are timed
// after one untimed pass of the same, so that every cache is warm.
//
//   isam_bench [--rounds R] [--sizes 10000,100000,1000000] [--cache-mb M]
//              [--stores isam,isam-nocopy,sqlite,lmdb,bdb] [--ops insert,find,walk,delete,update6]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "isam_bench_stores.h"

namespace bench {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "isam_bench: %s\n", what.c_str());
  std::exit(2);
}

BenchConfig& Config() {
  static BenchConfig config;
  return config;
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMaxUsers = 20000;

struct Data {
  std::vector<std::string> keys;  // keys[i] maps to record i + 1
  std::vector<int> insert_order;  // random permutations of 0..n-1
  std::vector<int> lookup_order;
  std::vector<int> delete_order;
  std::vector<UserKeys> users[2];  // each user's keys, before and after
  std::vector<int> update_order;
  std::vector<std::uint8_t> rec = std::vector<std::uint8_t>(kUserRecLen, 0x41);

  explicit Data(int n) {
    std::mt19937 rng(4711 + static_cast<unsigned>(n));
    std::uniform_int_distribution<int> len(8, 30);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::set<std::string> seen;
    while (static_cast<int>(keys.size()) < n) {
      std::string k(static_cast<std::size_t>(len(rng)), ' ');
      for (char& c : k) c = static_cast<char>(letter(rng));
      if (seen.insert(k).second) keys.push_back(k);
    }
    for (auto* order : {&insert_order, &lookup_order, &delete_order}) {
      order->resize(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) (*order)[static_cast<std::size_t>(i)] = i;
      std::shuffle(order->begin(), order->end(), rng);
    }
    const int users = std::min(kMaxUsers, n / 5);
    for (int version = 0; version < 2; ++version) {
      for (int u = 1; u <= users; ++u) this->users[version].push_back(UserKey(rng, u, version));
    }
    update_order.resize(static_cast<std::size_t>(users));
    for (int i = 0; i < users; ++i) update_order[static_cast<std::size_t>(i)] = i;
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

fs::path Root() {
  static const fs::path root = [] {
    fs::path p = fs::temp_directory_path() / ("isam_bench." + std::to_string(std::random_device{}()));
    fs::create_directories(p);
    return p;
  }();
  return root;
}

fs::path FreshDir(const std::string& what) {
  static int n = 0;
  fs::path dir = Root() / (what + "." + std::to_string(++n));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

double Ns(Clock::time_point from, Clock::time_point to, std::size_t items) {
  return std::chrono::duration<double, std::nano>(to - from).count() / static_cast<double>(items);
}

struct StoreKind {
  std::string name;
  std::unique_ptr<KeyStore> (*keys)();
  std::unique_ptr<UserStore> (*users)();
};

// ns per item of each operation, one run of one store.
using Figures = std::map<std::string, double>;

Figures RunKeys(const StoreKind& kind, const Data& d, const std::set<std::string>& ops) {
  Figures f;
  auto s = kind.keys();
  s->Create(FreshDir(kind.name));
  const std::size_t n = d.keys.size();
  auto t0 = Clock::now();
  for (const int i : d.insert_order) s->Insert(d.keys[static_cast<std::size_t>(i)], i + 1);
  s->Commit();
  auto t1 = Clock::now();
  f["insert"] = Ns(t0, t1, n);
  auto lookups = [&] {
    for (const int i : d.lookup_order) {
      std::int32_t ref = 0;
      if (!s->Find(d.keys[static_cast<std::size_t>(i)], ref) || ref != i + 1) Die(s->Name() + ": lookup failed");
    }
  };
  if (ops.contains("find")) {
    lookups();
    t0 = Clock::now();
    lookups();
    f["find"] = Ns(t0, Clock::now(), n);
  }
  if (ops.contains("walk")) {
    if (s->Walk() != n) Die(s->Name() + ": walk is short");
    t0 = Clock::now();
    if (s->Walk() != n) Die(s->Name() + ": walk is short");
    f["walk"] = Ns(t0, Clock::now(), n);
  }
  if (ops.contains("delete")) {
    t0 = Clock::now();
    for (const int i : d.delete_order) s->Erase(d.keys[static_cast<std::size_t>(i)]);
    s->Commit();
    f["delete"] = Ns(t0, Clock::now(), n);
    std::int32_t ref = 0;
    if (s->Find(d.keys[0], ref)) Die(s->Name() + ": key still there after delete");
  }
  s->Close();
  return f;
}

double RunUsers(const StoreKind& kind, const Data& d) {
  auto s = kind.users();
  s->Create(FreshDir(kind.name + ".users"));
  const std::size_t users = d.update_order.size();
  for (std::size_t u = 0; u < users; ++u) s->Add(static_cast<std::int32_t>(u + 1), d.users[0][u], d.rec);
  s->Commit();
  const auto t0 = Clock::now();
  for (const int u : d.update_order) {
    const auto i = static_cast<std::size_t>(u);
    s->Update(u + 1, d.users[0][i], d.users[1][i], d.rec);
  }
  s->Commit();
  const double ns = Ns(t0, Clock::now(), users);
  s->Close();
  return ns;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, ',');) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: isam_bench [--rounds R] [--sizes 10000,100000,1000000] [--cache-mb M]\n"
               "                  [--stores isam,isam-nocopy,sqlite,lmdb,bdb] [--ops "
               "insert,find,walk,delete,update6]\n");
  return 2;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  int rounds = 5;
  std::vector<std::string> sizes = {"10000", "100000", "1000000"};
  std::vector<std::string> store_names = {"isam", "isam-nocopy", "sqlite", "lmdb", "bdb"};
  std::set<std::string> ops = {"insert", "find", "walk", "delete", "update6"};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--rounds") {
      rounds = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--sizes") {
      sizes = Split(v);
    } else if (a == "--cache-mb") {
      Config().cache_bytes = static_cast<std::size_t>(std::max(1, std::atoi(v.c_str()))) << 20;
    } else if (a == "--stores") {
      store_names = Split(v);
    } else if (a == "--ops") {
      const auto list = Split(v);
      ops = std::set<std::string>(list.begin(), list.end());
      ops.insert("insert");  // every run fills its store first
    } else {
      return Usage();
    }
  }
  const StoreKind all[] = {{"isam", MakeIsamKeyStore, MakeIsamUserStore},
                           {"isam-nocopy", MakeIsamNoCopyKeyStore, MakeIsamNoCopyUserStore},
                           {"sqlite", MakeSqliteKeyStore, MakeSqliteUserStore},
                           {"lmdb", MakeLmdbKeyStore, MakeLmdbUserStore},
                           {"bdb", MakeBdbKeyStore, MakeBdbUserStore}};
  std::vector<const StoreKind*> stores;
  for (const std::string& n : store_names) {
    const auto it = std::find_if(std::begin(all), std::end(all), [&](const StoreKind& k) { return k.name == n; });
    if (it == std::end(all)) return Usage();
    stores.push_back(&*it);
  }
  std::printf("isam_bench: %d rounds, cache budget %zu MiB per store, no fsync anywhere\n", rounds,
              Config().cache_bytes >> 20);

  for (const std::string& size_text : sizes) {
    const int n = std::atoi(size_text.c_str());
    if (n < 5) return Usage();
    const Data d(n);
    // figures[op][store] over the rounds, ratios[op][store] per round against
    // each engine variant.
    std::map<std::string, std::map<std::string, std::vector<double>>> figures;
    std::map<std::string, std::map<std::string, std::vector<double>>> ratios;
    for (int r = 0; r < rounds; ++r) {
      std::map<std::string, Figures> round;
      for (std::size_t i = 0; i < stores.size(); ++i) {
        const StoreKind& kind = *stores[(i + static_cast<std::size_t>(r)) % stores.size()];
        Figures f = RunKeys(kind, d, ops);
        if (ops.contains("update6") && !d.update_order.empty()) f["update6"] = RunUsers(kind, d);
        round[kind.name] = f;
      }
      for (const auto& [store, f] : round) {
        for (const auto& [op, ns] : f) {
          figures[op][store].push_back(ns);
          for (const char* base : {"isam", "isam-nocopy"}) {
            const auto b = round.find(base);
            if (b == round.end() || !b->second.contains(op)) continue;
            ratios[op][store + "/" + base].push_back(ns / b->second.at(op));
          }
        }
      }
      std::fprintf(stderr, "  %d keys: round %d of %d done\n", n, r + 1, rounds);
    }
    std::printf("\n%d keys (%zu users for update6); medians of %d rounds, ns per operation\n", n,
                d.update_order.size(), rounds);
    std::printf("%-9s", "op");
    for (const StoreKind* k : stores) std::printf(" %12s", k->name.c_str());
    std::printf("   ratios other/engine (>1: the engine is faster)\n");
    for (const auto& [op, by_store] : figures) {
      std::printf("%-9s", op.c_str());
      for (const StoreKind* k : stores) {
        const auto it = by_store.find(k->name);
        std::printf(" %12.1f", it == by_store.end() ? 0.0 : Median(it->second));
      }
      for (const char* base : {"isam", "isam-nocopy"}) {
        std::printf("  vs %s:", base);
        for (const StoreKind* k : stores) {
          if (k->name.starts_with("isam")) continue;
          const auto it = ratios[op].find(k->name + "/" + base);
          if (it != ratios[op].end()) std::printf(" %s %.2fx", k->name.c_str(), Median(it->second));
        }
      }
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  fs::remove_all(Root());
  return 0;
}
