// qvtool demo DIR [--source DEMO] [--credit HUNDREDTHS]: builds a demo BBS
// installation in DIR (see demo_install.h).
#include <cstdio>
#include <string>

#include "demo_install.h"
#include "qvtool.h"

#ifndef QV_DEMO_SOURCE_DIR
#define QV_DEMO_SOURCE_DIR "demo"
#endif

namespace qv::tool {

int RunDemo(const Args& args) {
  DemoOptions o;
  o.SourceDir = QV_DEMO_SOURCE_DIR;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--source" && i + 1 < args.size()) {
      o.SourceDir = args[++i];
    } else if (args[i] == "--credit" && i + 1 < args.size()) {
      try {
        o.CallerCredit = std::stoi(args[++i]);
      } catch (...) {
        std::fprintf(stderr, "qvtool demo: --credit needs a whole number of hundredths\n");
        return 2;
      }
    } else if (o.Dir.empty() && !args[i].empty() && args[i][0] != '-') {
      o.Dir = args[i];
    } else {
      o.Dir.clear();
      break;
    }
  }
  if (o.Dir.empty()) {
    std::fprintf(stderr, "usage: qvtool demo DIR [--source DEMO_SOURCES] [--credit HUNDREDTHS]\n");
    return 2;
  }
  const std::string problem = BuildDemoInstallation(o);
  if (!problem.empty()) {
    std::fprintf(stderr, "qvtool demo: %s\n", problem.c_str());
    return 2;
  }
  std::printf("demo installation in %s (drive map %s)\n", o.Dir.c_str(), DemoDriveMap(o.Dir).c_str());
  return 0;
}

}  // namespace qv::tool
