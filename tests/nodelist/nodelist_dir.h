// A nodelist compiled into a fresh directory that QVNODELIST names, in a fake
// environment, with the ISAM engine started (and shut down afterwards).
//
// Kept free of the input headers: the nodelist's key names and the key
// reader's result names share the namespace, so a test includes either the
// lookups or the caller's line, never both.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/isam/isam.h"
#include "nodelist/nodelist_compiler.h"
#include "platform/process.h"
#include "testsupport/temp_dir.h"

namespace qv::test {

inline std::string ReadWhole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline std::string DemoFile(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/demo/" + name; }
inline std::string SharedList(const std::string& name) {
  return std::string(QV_TEST_DATA_DIR) + "/nodelists/" + name;
}

// One address line of a nodelist text, found independently of the door.
struct TextEntry {
  std::uint16_t zone, net, node;
  std::string line;  // without its line end
};
inline std::vector<TextEntry> WalkText(const std::string& text) {
  std::vector<TextEntry> out;
  std::uint16_t zone = 0, net = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '\x1A') continue;
    const std::string kw = line.substr(0, line.find(','));
    const auto num = static_cast<std::uint16_t>(std::stoul(line.substr(kw.size() + 1)));
    if (kw == "Zone") {
      zone = net = num;
      out.push_back({zone, 0, 0, line});
    } else if (kw == "Region" || kw == "Host") {
      net = num;
      out.push_back({zone, net, 0, line});
    } else if (kw != "Boss" && kw != "Point") {
      out.push_back({zone, net, num, line});
    }
  }
  return out;
}

class CompiledNodeList {
 public:
  CompiledNodeList() {
    IsamResetEngine();
    EXPECT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    env.Set("QVNODELIST", dir.str());
  }
  ~CompiledNodeList() { IsamResetEngine(); }

  // Compiles `list` (with the cost table, else 12 everywhere) into the
  // nodelist directory.
  void Compile(const std::string& list, const std::string& cost = "") {
    NodeListCompileOptions o;
    o.NodeListPath = list;
    o.OutDir = dir.str();
    o.CostPath = cost;
    o.DefaultCost = 12;
    const NodeListCompileResult r = CompileNodeList(o);
    ASSERT_EQ(r.Status, NodeListCompileStatus::kOk) << r.Error;
    text_name = r.TextFile;
  }
  void CompileDemo() { Compile(DemoFile("NODELIST.001"), DemoFile("COST.CFG")); }
  std::filesystem::path TextPath() const { return dir / text_name; }

  TempDir dir;
  std::string text_name;
  platform::FakeEnvironment env;
  platform::ScopedEnvironment scoped_env{env};
};

}  // namespace qv::test
