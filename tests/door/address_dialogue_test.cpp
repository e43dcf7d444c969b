// The destination dialogue with a scripted caller on a fake line, over the
// demo nodelist and the 1996 world list: the main prompt's answers, the
// zone, net and node listings with their more prompts and stops, the sysop
// search, help, quitting, the caller dropping, and a nodelist that cannot be
// opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/isam/isam_engine.h"
#include "nodelist/nodelist_dir.h"
#include "door/destination_dialogue.h"
#include "input/default_more.h"
#include "input/display_files.h"
#include "input/input_fixture.h"
#include "testsupport/recording_reporter.h"
#include "testsupport/scoped_env.h"
#include "input/input_state.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::Line;
using test::NowMs;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
// Position of the n-th (from 1) occurrence; npos when there are fewer.
std::size_t Nth(const std::string& text, const std::string& what, int n) {
  std::size_t at = std::string::npos;
  for (std::size_t from = 0; n > 0; --n, from = at + 1) {
    at = text.find(what, from);
    if (at == std::string::npos) break;
  }
  return at;
}

struct Outcome {
  bool result = false;
  NodeAddressType address{7, 7, 7, 7};  // what the caller passed in
  NodeAddressType origin{};
  std::int16_t cost = -1;
};

class AddressDialogueTest : public test::InputFixture, public test::CompiledNodeList {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    Input().DisplayFiles.Reset();
    InstallDefaultMore();
    Visit().User.Xpert = elExpert;  // no pause after single messages
    env.Set("QVFADDR", "1:100/1");
    const std::map<std::uint16_t, std::string> texts = {
        {16, "No help"},
        {856, "Netmail is not available"},
        {1057, "Zones:"},
        {1058, "Zone? "},
        {1059, "Zone @SUB1@ @SUB2@"},
        {1060, "No such zone"},
        {1061, "Nets of zone @SUB1@:"},
        {1062, "Net "},
        {1063, "Region "},
        {1064, "Net? "},
        {1065, "No such net"},
        {1066, "Nodes of @SUB1@:@SUB2@:"},
        {1067, "Node @SUB1@ @SUB2@"},
        {1068, "Node? "},
        {1069, "No such node"},
        {1070, "Sysop? "},
        {1071, "Found "},
        {1072, "Is this it? "},
        {1073, "No sysop @SUB1@"},
        {1074, "Zone: @SUB1@"},
        {1075, "Net: @SUB1@"},
        {1076, "Node: @SUB1@"},
        {1077, "Address? "},
    };
    prompts.insert(texts.begin(), texts.end());
  }
  void TearDown() override {
    Input().DisplayFiles.Reset();
    InputFixture::TearDown();
  }

  Outcome Run(std::string_view script) {
    Type(script);
    Outcome o;
    o.result = GetNodeAddress(o.address, o.origin, o.cost);
    EXPECT_TRUE(IsamEngine().OpenFileBlocks.empty()) << "the nodelist stays open";
    return o;
  }

  test::RecordingReporter reporter;
};

TEST_F(AddressDialogueTest, MainPromptAnswers) {
  CompileDemo();
  const struct {
    const char* script;
    bool result;
    NodeAddressType address;
    std::int16_t cost;
  } cases[] = {
      {"\r", true, {1, 0, 0, 0}, 50},                // Enter: zone 1's own record
      {"a\r", true, {1, 0, 0, 0}, 50},               // upper-cased by the editor
      {"2:234/5\r", true, {2, 234, 5, 0}, 75},       // a full address
      {"2:234/5.1\r", true, {2, 234, 5, 1}, 75},     // a point costs what its node costs
      {"1:100/2\r", true, {1, 100, 2, 0}, 0},        //
      {"R\r100\r2\r02\r", true, {1, 100, 2, 0}, 0},  // one digit is no node; two are
      {"Z\r2\r234/\r", true, {2, 234, 0, 0}, 75},    // net/ keeps the node
      // Refused, each showing the menu again: then Q.
      {"5\r2:\r2:5\r5.1\r1:100/ 2\rX1\r9:9/9\r1:100/65538\rQ\r", false, {7, 7, 7, 7}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ClearSent();
    const Outcome o = Run(c.script);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.address, c.address);
    EXPECT_EQ(o.cost, c.cost);
    EXPECT_EQ(o.origin, (NodeAddressType{1, 100, 1, 0}));  // QVFADDR, whatever the outcome
  }
  EXPECT_EQ(Count(Sent(), "Address? "), 9u);  // the last script: eight refusals and Q
  EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(AddressDialogueTest, MenuShowsTheSelectionAndRefreshesOnlyWhatChanged) {
  CompileDemo();
  const Outcome o = Run("Z\r2\r\r");
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.address, (NodeAddressType{2, 0, 0, 0}));
  EXPECT_EQ(o.cost, 100);  // zone 2 falls to the cost table's default
  const std::string sent = Sent();
  // At the start all three lines describe the zone record.
  EXPECT_NE(sent.find("Zone: 1           North Demo Land"), std::string::npos);
  EXPECT_NE(sent.find("Net: 0           North Demo Land"), std::string::npos);
  EXPECT_NE(sent.find("Node: 0           North Demo Land"), std::string::npos);
  // After Z only the zone line changed.
  const std::size_t second = Nth(sent, "Zone: ", 2);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(sent.find("Zone: 2           Demo Europa"), second);
  EXPECT_NE(sent.find("Net: 0           North Demo Land", second), std::string::npos);
}

TEST_F(AddressDialogueTest, ZoneListing) {
  CompileDemo();
  const Outcome o = Run("Z\r7\rZ\r\rZ\r3\r\r");
  const std::string sent = Sent();
  EXPECT_EQ(Count(sent, "Zones:"), 3u);
  EXPECT_NE(sent.find("Zone 1     North Demo Land                Harbor City"), std::string::npos);
  EXPECT_NE(sent.find("Zone 2     Demo Europa"), std::string::npos);
  EXPECT_NE(sent.find("Zone 3     "), std::string::npos);
  EXPECT_EQ(Count(sent, "No such zone"), 1u);  // 7; the empty answer changes nothing
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.address, (NodeAddressType{3, 0, 0, 0}));
  EXPECT_EQ(o.cost, 300);
}

TEST_F(AddressDialogueTest, NodeListingAndItsEntries) {
  CompileDemo();
  // Net 100, then its node listing: refused entries, then 2.3; a node
  // typed without a point afterwards keeps point 3.
  const Outcome o = Run("R\r100\rN\r5.\rN\r.5\rN\r12 3\rN\r99\rN\r70002\rN\r2.3\r04\r");
  const std::string sent = Sent();
  EXPECT_EQ(Count(sent, "No such node"), 5u);
  // The net's own record comes first, then its nodes in order.
  const std::size_t own = sent.find("Node 0      Metro Net                      Harbor City");
  const std::size_t first = sent.find("Node 1      Metro Hub North");
  const std::size_t last = sent.find("Node 6      An Exceptionally Long System Name BBSHarbor City");
  ASSERT_NE(own, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(own, first);
  EXPECT_LT(first, last);
  EXPECT_EQ(sent.find("Node 0      Valley Net"), std::string::npos);  // another net's nodes
  // The regions and nets of zone 1 in the net listing.
  EXPECT_NE(sent.find("Net 1     North Demo Land"), std::string::npos);
  EXPECT_NE(sent.find("Region 11    Lakes Region"), std::string::npos);
  EXPECT_NE(sent.find("Net 100   Metro Net"), std::string::npos);
  EXPECT_NE(sent.find("Node: 2.3         The Quiet Corner"), std::string::npos);
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.address, (NodeAddressType{1, 100, 4, 3}));
  EXPECT_EQ(o.cost, 25);
}

TEST_F(AddressDialogueTest, ListingsPageAndStopAtTheMorePrompt) {
  Compile(test::SharedList("NODELIST.362"));
  const auto entries = test::WalkText(test::ReadWhole(TextPath()));
  // The zone-1 net with the most nodes, and the number of zone 2's nets.
  std::map<std::uint16_t, int> nodes;
  std::size_t zone2_nets = 0;
  for (const auto& e : entries) {
    if (e.zone == 1 && e.node != 0) ++nodes[e.net];
    if (e.zone == 2 && e.net != 0 && e.node == 0) ++zone2_nets;
  }
  std::uint16_t big = 0;
  for (const auto& [net, n] : nodes) {
    if (n > nodes[big]) big = net;
  }
  ASSERT_GT(nodes[big], 60);
  ASSERT_GT(zone2_nets, 60u);
  Visit().User.LinesPerPage = 24;
  ResetPage();

  // Zone 2's nets: a page, continue, a page, stop; the question follows and
  // an empty answer keeps net 0. Then zone 1's biggest net by its number,
  // its nodes stopped at the first more prompt, and Enter confirms the net.
  const std::string script = "Z\r2\rR\rC\rS\r\rZ\r1\rR\rS\r" + std::to_string(big) + "\rN\rS\r\r\r";
  const Outcome o = Run(script);
  const std::string sent = Sent();
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.address, (NodeAddressType{1, big, 0, 0}));

  const std::size_t nets2 = sent.find("Nets of zone 2:");
  const std::size_t nets1 = sent.find("Nets of zone 1:");
  const std::size_t nodes1 = sent.find("Nodes of 1:" + std::to_string(big) + ":");
  ASSERT_NE(nets2, std::string::npos);
  ASSERT_NE(nets1, std::string::npos);
  ASSERT_NE(nodes1, std::string::npos);
  const std::string zone2 = sent.substr(nets2, nets1 - nets2);
  const std::string zone1 = sent.substr(nets1, nodes1 - nets1);
  const std::string big_net = sent.substr(nodes1);

  EXPECT_EQ(Count(zone2, "More (C,N,S)? "), 2u);
  const std::size_t lines2 = Count(zone2, "\nNet ") + Count(zone2, "\nRegion ");
  EXPECT_GT(lines2, 30u);  // two pages
  EXPECT_LT(lines2, zone2_nets);
  EXPECT_GT(zone2.find("Net? "), Nth(zone2, "More (C,N,S)? ", 2));  // straight to the question

  EXPECT_EQ(Count(zone1, "More (C,N,S)? "), 1u);
  EXPECT_EQ(Count(big_net, "More (C,N,S)? "), 1u);
  const std::size_t shown = Count(big_net, "\nNode ");
  EXPECT_GT(shown, 15u);
  EXPECT_LT(shown, 30u);
  EXPECT_NE(big_net.find("Node? "), std::string::npos);
}

TEST_F(AddressDialogueTest, SysopSearchOffersEveryMatchInKeyOrder) {
  CompileDemo();
  {
    SCOPED_TRACE("the third John Smith accepted");
    const Outcome o = Run("S\rjohn smith\rN\rN\rY\r");
    const std::string sent = Sent();
    const std::size_t a = sent.find("Found 1:11/5 - John Smith, Lakeside BBS");
    const std::size_t b = sent.find("Found 1:100/2 - John Smith, The Quiet Corner               Harbor City");
    const std::size_t c = sent.find("Found 2:234/6 - John Smith, Quiet Waters");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(Count(sent, "Is this it? "), 3u);
    EXPECT_EQ(sent.find("John Smithson"), std::string::npos);  // never reached
    ASSERT_TRUE(o.result);
    EXPECT_EQ(o.address, (NodeAddressType{2, 234, 6, 0}));
    EXPECT_EQ(o.cost, 500);
  }
  {
    SCOPED_TRACE("every match declined");
    ClearSent();
    const Outcome o = Run("S\rJOHN SMITH\rN\rN\rN\rN\rQ\r");
    EXPECT_FALSE(o.result);
    EXPECT_EQ(Count(Sent(), "Is this it? "), 4u);
    EXPECT_NE(Sent().find("Found 1:100/6 - John Smithson, "), std::string::npos);  // the name starts his
  }
  {
    SCOPED_TRACE("no such sysop, and no name");
    ClearSent();
    const Outcome o = Run("S\rNOBODY\rS\r\rQ\r");
    EXPECT_FALSE(o.result);
    EXPECT_EQ(Count(Sent(), "No sysop NOBODY"), 1u);
    EXPECT_EQ(Count(Sent(), "No sysop"), 1u);
    EXPECT_EQ(Count(Sent(), "Found "), 0u);
  }
}

TEST_F(AddressDialogueTest, HelpFromTheNodeDirectory) {
  CompileDemo();
  test::TempDir node_dir;
  test::ScopedCwd cwd(node_dir.str());

  EXPECT_FALSE(Run("H\rQ\r").result);
  EXPECT_EQ(Count(Sent(), "No help"), 1u);

  fs::copy_file(test::DemoFile("NMAIL.BBS"), node_dir / "NMAIL.BBS");
  ClearSent();
  EXPECT_FALSE(Run("H\rQ\r").result);
  EXPECT_NE(Sent().find("Sending netmail with Fennick"), std::string::npos);
  EXPECT_NE(Sent().find("list the zones"), std::string::npos);
  EXPECT_EQ(Count(Sent(), "No help"), 0u);
  EXPECT_EQ(Count(Sent(), "Address? "), 2u);  // the menu again after the help
}

TEST_F(AddressDialogueTest, CallerGoneEndsTheDialogueWithoutActing) {
  CompileDemo();
  const struct {
    const char* what;
    const char* script;  // then the line drops
  } cases[] = {
      {"an address typed, no Enter", "2:234/5"},
      {"at the main prompt, nothing typed", ""},
      {"at a sysop hit", "S\rJOHN SMITH\r"},
      {"at the zone question", "Z\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Line().online = true;
    Line().events.push_back({NowMs() + 5000, [] { Line().online = false; }});
    const Outcome o = Run(c.script);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.address, (NodeAddressType{7, 7, 7, 7}));
    EXPECT_EQ(o.cost, -1);
  }
}

TEST_F(AddressDialogueTest, NodeListUnavailableShowsOnlyThePrompt) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& dir, const fs::path& text);
    const char* note;
  };
  const Case cases[] = {
      {"no database", [](const fs::path& d, const fs::path&) { fs::remove(d / "RURODOVU.DAT"); },
       "Unable to open nodelist database."},
      {"no text file", [](const fs::path&, const fs::path& t) { fs::remove(t); },
       "Unable to open nodelist file."},
      {"the header names another directory",
       [](const fs::path& d, const fs::path&) {
         // Record 1 is slot 1 of the data file, 21 bytes a slot; its file
         // name follows the 4-byte status.
         auto dat = test::ReadBytes(d / "RURODOVU.DAT");
         const std::string name = "..\\X.TXT";
         dat[21 + 4] = static_cast<unsigned char>(name.size());
         std::copy(name.begin(), name.end(), dat.begin() + 21 + 5);
         test::WriteBytes(d / "RURODOVU.DAT", dat);
       },
       "Unable to open nodelist file."},
      {"another file block under the name",
       [](const fs::path& d, const fs::path&) {
         for (const char* ext : {".DAT", ".IX"}) fs::remove(d / (std::string("RURODOVU") + ext));
         IsamIndDescr keys{};
         keys.Key[0].KeyL = 8;
         BTCreateFileBlock((d / "RURODOVU").string(), 30, 1, keys);
       },
       "Unable to open nodelist database."},
      {"a nodelist without records",
       [](const fs::path& d, const fs::path&) {
         IsamIndDescr keys{};
         for (int k = 0; k < 4; ++k) keys.Key[k].KeyL = 8;
         BTCreateFileBlock((d / "RURODOVU").string(), 21, 4, keys);
       },
       "Unable to get nodelist name."},
      {"the header record deleted",
       [](const fs::path& d, const fs::path&) {
         auto dat = test::ReadBytes(d / "RURODOVU.DAT");
         dat[21] = 0xFF;  // a free-chain link where the live record's status is 0
         test::WriteBytes(d / "RURODOVU.DAT", dat);
       },
       "Unable to get nodelist name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompileDemo();
    c.spoil(dir.path(), TextPath());
    std::map<std::string, std::vector<unsigned char>> before, after;
    for (const auto& f : fs::directory_iterator(dir.path()))
      before[f.path().string()] = test::ReadBytes(f.path());
    reporter.reports.clear();
    ClearSent();

    const Outcome o = Run("2:234/5\r");
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.origin, (NodeAddressType{0, 0, 0, 0}));  // no origin without a nodelist
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].kind, "note");
    EXPECT_EQ(reporter.reports[0].text, c.note);
    EXPECT_NE(Sent().find("Netmail is not available"), std::string::npos);
    EXPECT_EQ(Sent().find("Address? "), std::string::npos);

    for (const auto& f : fs::directory_iterator(dir.path()))
      after[f.path().string()] = test::ReadBytes(f.path());
    EXPECT_EQ(before, after);  // the door never writes the nodelist files
    for (const auto& f : fs::directory_iterator(dir.path())) fs::remove(f.path());
    Input().Commands.Reset();
    Line().in.clear();
  }
}

}  // namespace
}  // namespace qv
