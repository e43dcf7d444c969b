// qvtool nodelist: compiles a FidoNet nodelist into the nodelist database.
//
//   qvtool nodelist compile NODELIST [--out DIR] [--cost FILE | --default-cost N]
//                           [--diff NODEDIFF ...] [--strict]
//
// The command line is only taken apart here; the work is CompileNodeList's.
#include <cstdio>
#include <string>

#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_cost.h"
#include "qvtool.h"

namespace qv::tool {
namespace {

// Problems printed in full; the rest are counted.
constexpr std::size_t kProblemsShown = 50;

void Usage() {
  std::fprintf(stderr,
               "usage: qvtool nodelist compile NODELIST [--out DIR] [--cost FILE | --default-cost N]\n"
               "                               [--diff NODEDIFF ...] [--strict]\n"
               "  Writes DIR/RURODOVU.DAT and .IX (DIR defaults to the nodelist's directory) and\n"
               "  puts the nodelist text they point into beside them. Nodediffs are applied in\n"
               "  the order given; the result is written as NODELIST.<day> in DIR. Costs are in\n"
               "  hundredths of the currency unit (-32768..32767); without --cost every destination\n"
               "  costs --default-cost (0 when not given). --strict refuses a list with any bad\n"
               "  line or a failed CRC check instead of skipping what is bad.\n");
}

int Compile(const Args& args) {
  NodeListCompileOptions o;
  bool have_default = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "qvtool nodelist: %s needs a value\n", a.c_str());
        return false;
      }
      out = args[++i];
      return true;
    };
    if (a == "--out") {
      if (!value(o.OutDir)) return 2;
    } else if (a == "--cost") {
      if (!value(o.CostPath)) return 2;
    } else if (a == "--default-cost") {
      std::string v;
      if (!value(v)) return 2;
      const auto amount = ParseCostAmount(v);
      if (!amount) {
        std::fprintf(stderr, "qvtool nodelist: --default-cost %s is not a whole number in -32768..32767\n",
                     v.c_str());
        return 2;
      }
      o.DefaultCost = *amount;
      have_default = true;
    } else if (a == "--diff") {
      const std::size_t before = o.DiffPaths.size();
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) o.DiffPaths.push_back(args[++i]);
      if (o.DiffPaths.size() == before) {
        std::fprintf(stderr, "qvtool nodelist: --diff needs at least one file\n");
        return 2;
      }
    } else if (a == "--strict") {
      o.Strict = true;
    } else if (a.rfind("--", 0) == 0 || !o.NodeListPath.empty()) {
      std::fprintf(stderr, "qvtool nodelist: unexpected argument '%s'\n", a.c_str());
      Usage();
      return 2;
    } else {
      o.NodeListPath = a;
    }
  }
  if (o.NodeListPath.empty()) {
    Usage();
    return 2;
  }
  if (have_default && !o.CostPath.empty()) {
    std::fprintf(
        stderr,
        "qvtool nodelist: give --cost or --default-cost, not both (the cost file has its own default)\n");
    return 2;
  }

  const NodeListCompileResult r = CompileNodeList(o);
  for (std::size_t i = 0; i < r.Problems.size() && i < kProblemsShown; ++i)
    std::fprintf(stderr, "%s\n", r.Problems[i].c_str());
  const std::size_t total = r.Errors + r.Warnings;
  if (total > kProblemsShown) std::fprintf(stderr, "... %zu more problems\n", total - kProblemsShown);

  if (r.Status != NodeListCompileStatus::kOk) {
    std::fprintf(stderr, "qvtool nodelist: %s; nothing written\n", r.Error.c_str());
    return r.Status == NodeListCompileStatus::kRefused ? 1 : 2;
  }
  std::printf(
      "%s: %u records (%u zones, %u regions, %u nets, %u nodes), CRC %05u; %u lines skipped, %u warnings\n",
      r.TextFile.c_str(), r.Records, r.Zones, r.Regions, r.Nets, r.Nodes, static_cast<unsigned>(r.Crc),
      r.Errors, r.Warnings);
  return 0;
}

}  // namespace

int RunNodelist(const Args& args) {
  if (args.empty() || args[0] != "compile") {
    Usage();
    return 2;
  }
  return Compile(Args(args.begin() + 1, args.end()));
}

}  // namespace qv::tool
