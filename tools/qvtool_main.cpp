// qvtool entry point: dispatches to the subcommand named first.
#include <cstdio>
#include <cstring>
#include <string>

#include "qvtool.h"

namespace {

// One table drives both the lookup in main and the list Usage prints, so a new row makes a
// subcommand runnable and listed at once.
struct Subcommand {
  const char* name;
  int (*run)(const qv::tool::Args&);
  const char* summary;
};

constexpr Subcommand kSubcommands[] = {
    {"rec", qv::tool::RunRec, "dump and build BBS records as JSON"},
    {"isam", qv::tool::RunIsam, "check, dump, create and script ISAM file blocks"},
    {"nodelist", qv::tool::RunNodelist, "compile a FidoNet nodelist into the nodelist database"},
    {"prompts", qv::tool::RunPrompts, "build and dump the language prompt file"},
    {"demo", qv::tool::RunDemo, "build a demo BBS installation"},
    {"console", qv::tool::RunConsole, "attach to a running node's sysop console"},
};

void Usage() {
  std::fprintf(stderr, "usage: qvtool SUBCOMMAND ARGS...\n");
  // The longest name has eight characters; a name over nine would push its summary out of the
  // column.
  for (const auto& s : kSubcommands) std::fprintf(stderr, "  %-9s %s\n", s.name, s.summary);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  for (const auto& s : kSubcommands) {
    // Program and subcommand names are dropped: "qvtool isam check X" hands RunIsam {"check",
    // "X"}, and its result becomes the exit code.
    if (std::strcmp(argv[1], s.name) == 0) return s.run(qv::tool::Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "qvtool: unknown subcommand '%s'\n", argv[1]);
  Usage();
  return 2;
}
