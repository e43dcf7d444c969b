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
#include "command_line.h"
#include "qvtool.h"

namespace qv::tool {
namespace {

// Problems printed in full; the rest are counted.
constexpr std::size_t kProblemsShown = 50;

int Compile(const NodeListCompileOptions& o) {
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
  CLI::App app{"Compiles a FidoNet nodelist into the nodelist database.", "qvtool nodelist"};
  app.require_subcommand(1);
  CLI::App* compile = app.add_subcommand(
      "compile",
      "Writes DIR/RURODOVU.DAT and .IX and puts the nodelist text they point into beside them.");
  compile->footer(
      "Nodediffs are applied in the order given; the result is written as NODELIST.<day> in DIR.\n"
      "Costs are in hundredths of the currency unit (-32768..32767); without --cost every\n"
      "destination costs --default-cost (0 when not given). --strict refuses a list with any bad\n"
      "line or a failed CRC check instead of skipping what is bad. On a terminal, a list that\n"
      "takes longer than a second shows its progress on standard error.");
  NodeListCompileOptions o;
  std::string default_cost;
  compile->add_option("NODELIST", o.NodeListPath, "the nodelist text")->required();
  compile->add_option("--out", o.OutDir, "the output directory (default: the nodelist's)");
  CLI::Option* cost = compile->add_option("--cost", o.CostPath, "the cost table (see demo/COST.CFG)");
  CLI::Option* uniform = compile->add_option("--default-cost", default_cost, "what every destination costs");
  compile->add_option("--diff", o.DiffPaths, "nodediffs to apply first, in this order")->expected(1, -1);
  compile->add_flag("--strict", o.Strict, "refuse a list with any bad line or a failed CRC check");
  if (const auto rc = ParseCommandLine(app, args)) return *rc;

  if (cost->count() > 0 && uniform->count() > 0)
    return UsageError(app, "give --cost or --default-cost, not both (the cost file has its own default)");
  if (uniform->count() > 0) {
    const auto amount = ParseCostAmount(default_cost);
    if (!amount)
      return UsageError(app, "--default-cost " + default_cost + " is not a whole number in -32768..32767");
    o.DefaultCost = *amount;
  }
  return Compile(o);
}

}  // namespace qv::tool
