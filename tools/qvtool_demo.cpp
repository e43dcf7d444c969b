// qvtool demo DIR [--source DEMO] [--credit HUNDREDTHS] [--no-hot-keys]
// [--page-length N]: builds a demo BBS installation in DIR (see
// demo_install.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "command_line.h"
#include "demo_install.h"
#include "platform/process.h"
#include "qvtool.h"

#ifndef QV_DEMO_SOURCE_DIR
#define QV_DEMO_SOURCE_DIR "demo"
#endif
#ifndef QV_INSTALLED_DEMO_DIR
#define QV_INSTALLED_DEMO_DIR "share/fennick/demo"
#endif

namespace qv::tool {
namespace {

// An installed qvtool (PREFIX/bin) finds the sources in PREFIX/share; one
// run from the build tree takes the source tree's.
std::string DefaultDemoSources() {
  const std::filesystem::path self = platform::ProgramPath();
  if (!self.empty()) {
    const std::filesystem::path installed = self.parent_path().parent_path() / QV_INSTALLED_DEMO_DIR;
    std::error_code ec;
    if (std::filesystem::exists(installed / "NODELIST.001", ec)) return installed.string();
  }
  return QV_DEMO_SOURCE_DIR;
}

}  // namespace

int RunDemo(const Args& args) {
  CLI::App app{"Builds a demo BBS installation in DIR: the BBS's files and databases, and node 1 as the\n"
               "BBS leaves it for a local caller writing one netmail message.",
               "qvtool demo"};
  DemoOptions o;
  o.SourceDir = DefaultDemoSources();
  app.add_option("DIR", o.Dir, "the new home directory")->required();
  app.add_option("--source", o.SourceDir, "the demo sources (nodelist, cost table, prompts)")
      ->capture_default_str();
  app.add_option("--credit", o.CallerCredit, "the caller's netmail credit in hundredths")
      ->capture_default_str();
  app.add_flag("--hot-keys,!--no-hot-keys", o.HotKeys, "the caller answers one-key questions with one key")
      ->capture_default_str();
  app.add_option("--page-length", o.LinesPerPage, "the caller's lines per page (0: no paging)")
      ->capture_default_str();
  if (const auto rc = ParseCommandLine(app, args)) return *rc;
  const std::string problem = BuildDemoInstallation(o);
  if (!problem.empty()) {
    std::fprintf(stderr, "qvtool demo: %s\n", problem.c_str());
    return 2;
  }
  std::printf("demo installation in %s (drive map %s)\n", o.Dir.c_str(), DemoDriveMap(o.Dir).c_str());
  return 0;
}

}  // namespace qv::tool
