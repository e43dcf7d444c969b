// The sysop console on a small installation (visit_install.h): node 3 with
// a remote caller on a scripted line (everything sent is recorded), the
// output path set up as start-up sets it up, NODEINFO.DAT open with this
// node's record, the status window drawn, and prompts from a small table so
// that what the caller gets can be read. Another program's change of the
// node record is written through a handle of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "data/isam/isam.h"
#include "data/nodeinfo.h"
#include "output/display_services_state.h"
#include "output/display_setup.h"
#include "output/paging.h"
#include "records/flags.h"
#include "records/visit_state.h"
#include "sysop/status_window.h"
#include "testsupport/remote_line.h"
#include "testsupport/visit_install.h"

namespace qv::test {

class SysopTest : public VisitTest {
 protected:
  static constexpr const char* kNodeInfo = "C:\\BBS\\NODEINFO.DAT";

  void SetUp() override {
    VisitTest::SetUp();
    VisitState& v = Visit();
    v.HomePath = kHome;
    v.NodeDir = kNodeDir;
    v.MqConfig = config;
    v.MqConfig.NodeId = 3;
    v.User = user;
    v.ConnectRate = 38400;
    ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    OpenNodeInfoFile();
    ASSERT_EQ(fs.ChangeDir(kNodeDir), 0);
    line = &RemoteLine::Install();
    DisplaySourceHooks().GetText = [this](std::uint16_t n) {
      const auto it = prompts.find(n);
      return it != prompts.end() ? it->second : std::string();
    };
    SelectSysopWindowColors(true);
    InitDisplayScreen();
    ResetPage();
    Node([](TNodeInfo& n) {
      n.SysWindow = swOrigWindow;
      n.nFlags = niScreenWrite;
      n.TimeOff = {45000, 12 * 3600 + 45 * 60};
    });
    InitSysopWindow();
    UpdateSysopWindow();
    line->sent.clear();
  }

  // This node's record as the door changes it (locked, through the door's
  // own handle).
  template <class F>
  void Node(F change) {
    ReadNInfo(true);
    change(Visit().NInfo);
    WriteNInfo();
  }
  // This node's record as it is on the disk.
  TNodeInfo OnDisk() {
    std::vector<std::uint8_t> bytes;
    fs.ReadAll(kNodeInfo, bytes);
    TNodeInfo n;
    std::memcpy(&n, bytes.data() + sizeof(TNodeInfo) * 4, sizeof n);
    return n;
  }
  // Another program rewrites this node's record (the door's copy in memory
  // stays as it was).
  template <class F>
  void OtherProgram(F change) {
    TNodeInfo n = OnDisk();
    change(n);
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(fs.Open(kNodeInfo, platform::kModeSharedReadWrite, f), 0);
    ASSERT_EQ(f->Seek(sizeof(TNodeInfo) * 4), 0);
    ASSERT_EQ(f->Write(&n, sizeof n), 0);
  }

  std::map<std::uint16_t, std::string> prompts = {
      {830, "@0B@"},          {831, "@0E@"},           {832, "@0B@"},          {833, "@0E@"},
      {710, "SYSOP DROPPED"}, {711, "SYSOP RETURNED"}, {843, "NO MORE PAGES"}, {1437, "CHAT OVER"},
      {1496, "PAGED:"},       {1501, "END OF PAGES"},  {1396, "LEFT @SUB1@"},  {1397, "BYE"},
      {8, "More? "},          {9, "More? "},
  };
  RemoteLine* line = nullptr;
};

}  // namespace qv::test
