// qvtool nodelist: compiles a FidoNet nodelist into the nodelist database.
//
//   qvtool nodelist compile NODELIST [--out DIR] [--cost FILE | --default-cost N]
//                           [--diff NODEDIFF ...] [--strict]
//
// The command line is only taken apart here; the work is CompileNodeList's.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_cost.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "progress_line.h"
#include "command_line.h"
#include "qvtool.h"

namespace qv::tool {
namespace {

// Turns the command line into one set of options, runs CompileNodeList on it and prints the
// outcome. RunNodelist settles the cost options first, then Compile takes its own copy, adds a
// progress callback and runs the compiler. Progress and problems go to standard error; the report
// of a successful run goes to standard output. Once the compiler has run, the exit code is 0 for
// success, 1 for a refused list and 2 for other failures.
std::string_view BaseName(std::string_view path) {
  // Either separator ends the directory part, so nl/NODELIST.001 and nl\NODELIST.001 both give
  // NODELIST.001. The result is a view into path and must not outlive it.
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Problems printed in full; the rest are counted.
constexpr std::size_t kProblemsShown = 50;

const char* StageText(NodeListStage stage) {
  switch (stage) {
    case NodeListStage::kApplyingDiffs:
      return "applying nodediffs";
    case NodeListStage::kReadingList:
      return "reading the nodelist";
    case NodeListStage::kWritingDatabase:
      return "writing the database";
  }
  // Reached only by a value outside the cases above; without a default label, compiler warnings
  // can point out a stage that was added but not handled.
  return "";
}

std::string Crc5(std::uint16_t crc) {
  char text[8];
  // Pads to five digits, so 42 prints as 00042. The largest 16-bit value, 65535, also has five, so
  // the buffer has room for the terminator.
  std::snprintf(text, sizeof text, "%05u", static_cast<unsigned>(crc));
  return text;
}

// What the compiler did, line by line; the record counts add up to the
// records written.
void Report(const NodeListCompileOptions& o, const NodeListCompileResult& r) {
  std::printf("read %s\n", o.NodeListPath.c_str());
  // Names diffs from the front of the list, only as many as were applied: with three given and two
  // applied, the third is not printed.
  for (std::size_t i = 0; i < o.DiffPaths.size() && i < r.DiffsApplied; ++i)
    std::printf("applied %s\n", o.DiffPaths[i].c_str());
  const std::string crc = Crc5(r.Crc);
  // The test for a missing CRC must come first, because both other branches dereference StatedCrc.
  std::string crc_text = !r.StatedCrc               ? "CRC " + crc + " computed, the list states none"
                         : *r.StatedCrc == r.Crc ? "CRC " + crc + " as the list states"
                                                 : "CRC " + crc + " computed, the list states " + Crc5(*r.StatedCrc);
  std::printf("%s: %u lines (%u comments, %u point lines not compiled), %s\n", r.TextFile.c_str(), r.Lines,
              r.CommentLines, r.PointLines, crc_text.c_str());
  std::printf("%s %s (the text the database points into)\n", r.TextWritten ? "wrote" : "kept", r.TextPath.c_str());
  std::printf("wrote %s.DAT and .IX: %u records = %u header + %u zones + %u regions + %u nets + %u nodes\n",
              r.DatabasePath.c_str(), r.Records, r.HeaderRecords, r.Zones, r.Regions, r.Nets, r.Nodes);
  // These nets are already counted in Nets, so they stay out of the sum above.
  std::printf("  (%u of the nets are their zone's own; %u sysop names in the sysop key)\n", r.ZoneNets,
              r.SysopEntries);
  std::printf("%u lines skipped, %u warnings\n", r.Errors, r.Warnings);
}

int Compile(NodeListCompileOptions o) {
  ProgressLine progress(std::cerr, platform::StandardErrorIsTerminal(),
                        [] { return platform::CurrentClock().MonotonicMs(); });
  // The callback holds references to progress and to this function's o, so it must not be called
  // after Compile returns.
  o.Progress = [&](NodeListStage stage, std::uint64_t done, std::uint64_t total) {
    progress.Update(std::string(BaseName(o.NodeListPath)) + ": " + StageText(stage), done, total);
  };
  const NodeListCompileResult r = CompileNodeList(o);
  // Progress and problems share standard error, so the progress line is ended before the first
  // problem is printed.
  progress.Finish();
  for (std::size_t i = 0; i < r.Problems.size() && i < kProblemsShown; ++i)
    std::fprintf(stderr, "%s\n", r.Problems[i].c_str());
  // The total comes from the counters: 60 errors and 13 warnings give "... 23 more problems",
  // while exactly 50 give no such line.
  const std::size_t total = r.Errors + r.Warnings;
  if (total > kProblemsShown) std::fprintf(stderr, "... %zu more problems\n", total - kProblemsShown);

  // Tested only after the problems are printed, so a failed run shows them too.
  if (r.Status != NodeListCompileStatus::kOk) {
    std::fprintf(stderr, "qvtool nodelist: %s; nothing written\n", r.Error.c_str());
    return r.Status == NodeListCompileStatus::kRefused ? 1 : 2;
  }
  Report(o, r);
  return 0;
}

}  // namespace

int RunNodelist(const Args& args) {
  CLI::App app{"Compiles a FidoNet nodelist into the nodelist database.", "qvtool nodelist"};
  // Exactly one subcommand is required, and compile is the only one, so nothing below has to ask
  // which was parsed.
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
  // Kept as text so that ParseCostAmount judges it and a bad amount gets the message below.
  std::string default_cost;
  compile->add_option("NODELIST", o.NodeListPath, "the nodelist text")->required();
  compile->add_option("--out", o.OutDir, "the output directory (default: the nodelist's)");
  CLI::Option* cost = compile->add_option("--cost", o.CostPath, "the cost table (see demo/COST.CFG)");
  CLI::Option* uniform = compile->add_option("--default-cost", default_cost, "what every destination costs");
  // One --diff can take several paths; -1 sets no upper limit.
  compile->add_option("--diff", o.DiffPaths, "nodediffs to apply first, in this order")->expected(1, -1);
  compile->add_flag("--strict", o.Strict, "refuse a list with any bad line or a failed CRC check");
  if (const auto rc = ParseCommandLine(app, args)) return *rc;

  // Counts show what was typed, so even an explicit --default-cost 0 conflicts with --cost.
  if (cost->count() > 0 && uniform->count() > 0)
    return UsageError(app, "give --cost or --default-cost, not both (the cost file has its own default)");
  // Without the option, DefaultCost keeps the value it was constructed with.
  if (uniform->count() > 0) {
    const auto amount = ParseCostAmount(default_cost);
    if (!amount)
      return UsageError(app, "--default-cost " + default_cost + " is not a whole number in -32768..32767");
    o.DefaultCost = *amount;
  }
  return Compile(o);
}

}  // namespace qv::tool
