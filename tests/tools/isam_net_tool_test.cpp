// qvtool isam run under a network variant and in save mode: the script's
// changes need the lock, and the dialog file ends as flag sets or empty.
#include <gtest/gtest.h>

#include <sstream>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "isam_tool.h"
#include "testsupport/temp_dir.h"

namespace qv::tool {
namespace {

TEST(IsamNetTool, ScriptsRunUnderEachNetworkVariantAndInSaveMode) {
  const std::string script =
      "addrec 01\n"
      "lock\n"
      "addrec 01\n"
      "add 1 4142 1\n"
      "unlock\n"
      "find 1 4142\n";
  struct Case {
    NetSupportType net;
    bool save;
    std::size_t dia_len;  // flag sets of 250 workstations, or an empty journal
    const char* first;    // the result of the first line
  };
  const Case cases[] = {
      {Novell, false, 254, "addrec 01: IsamError 10398 Fileblock must be locked"},
      {MsNet, true, 254, "addrec 01: IsamError 10398 Fileblock must be locked"},
      {NoNet, true, 1, "addrec 01: IsamOK ref 1"},
  };
  for (const Case& c : cases) {
    IsamResetEngine();
    test::TempDir dir;
    const std::string name = (dir / "T").string();
    std::ostringstream err;
    ASSERT_EQ(isam::Create({name, "--reclen", "24", "--key", "5"}, err), 0) << err.str();
    std::istringstream in(script);
    std::ostringstream out;
    EXPECT_EQ(isam::RunScript(name, c.net, c.save, in, out), 0) << out.str();
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first);
    EXPECT_NE(text.find("find 1 4142: IsamOK ref 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("close: IsamOK\n"), std::string::npos) << text;
    EXPECT_EQ(test::ReadBytes(dir / "T.DIA").size(), c.dia_len);
    EXPECT_TRUE(IsamCheckFileBlock(name).consistent());
  }
  IsamResetEngine();
}

}  // namespace
}  // namespace qv::tool
