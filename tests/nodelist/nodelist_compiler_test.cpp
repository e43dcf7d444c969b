// The compiler end to end: text in, a file block out that the engine opens,
// with every address of the text found under key 1 at its own line.
#include "nodelist/nodelist_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "nodelist/nodelist_cost.h"
#include "nodelist/nodelist_db_plan.h"
#include "nodelist/nodelist_record.h"
#include "nodelist/nodelist_text.h"
#include "nodelist/nodelist_text_crc.h"
#include "platform/fault_file_system.h"
#include "testsupport/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps carriage returns, which the line offsets count. A missing file reads as an
// empty string, so tests that care check for existence separately.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Shared(const std::string& name) { return std::string(QV_TEST_DATA_DIR) + "/nodelists/" + name; }
std::string Demo(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/demo/" + name; }

// The addresses of a nodelist text and their lines' offsets, worked out here
// independently of the reader.
struct TextAddress {
  std::uint16_t zone, net, node;
  // Bytes from the start of the text to the start of the line, the same measure as NodeOffset in a
  // record.
  std::uint32_t offset;
};
// Expects well-formed lines: std::stoul throws when no number follows the keyword.
std::vector<TextAddress> WalkAddresses(const std::string& text) {
  std::vector<TextAddress> out;
  std::uint16_t zone = 0, net = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const auto offset = static_cast<std::uint32_t>(pos);
    pos = end + 1;
    // Comment lines, empty lines and the end-of-file mark carry no address but still move the
    // offset on.
    if (line.empty() || line[0] == ';' || line[0] == '\x1A' || line[0] == '\r') continue;
    // An ordinary node line starts with a comma, so its keyword is empty and its number begins at
    // index 1.
    const std::string kw = line.substr(0, line.find(','));
    const auto num = static_cast<std::uint16_t>(std::stoul(line.substr(kw.size() + 1)));
    if (kw == "Zone") {
      // A Zone line also opens the net with the zone's own number: after "Zone,1" a line ",5" is
      // 1:1/5 until a Region or Host line follows. The line itself is listed as 1:0/0.
      zone = net = num;
      out.push_back({zone, 0, 0, offset});
    } else if (kw == "Region" || kw == "Host") {
      net = num;
      out.push_back({zone, net, 0, offset});
    } else if (kw != "Boss" && kw != "Point") {
      // Other keywords, and none at all, mark a node of the current net. Boss and Point lines are
      // left out, since they give no address under key 1.
      out.push_back({zone, net, num, offset});
    }
  }
  return out;
}

// Each test compiles into its own temporary directory and reads the result back through the ISAM
// engine. The usual order is Compile, then Open, then lookups through Rec and the key functions.
// The engine is global, so TearDown closes the block first and resets the engine after it, even
// when an ASSERT ended the test early.
class NodeListCompilerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (fb_) BTCloseFileBlock(fb_);
    IsamResetEngine();
  }

  // All runs of a test write to the same directory, so a later compile replaces the database of an
  // earlier one. The block must be closed before that.
  NodeListCompileResult Compile(const std::string& list, std::vector<std::string> diffs = {},
                                const std::string& cost = "", bool strict = false, NodeListProgress progress = {}) {
    NodeListCompileOptions o;
    o.Progress = std::move(progress);
    o.NodeListPath = list;
    o.OutDir = out_.str();
    o.CostPath = cost;
    // Shows up in the records when no cost table is given; the bulk-load test must use the same
    // number for its own plan.
    o.DefaultCost = 12;
    o.DiffPaths = std::move(diffs);
    o.Strict = strict;
    return CompileNodeList(o);
  }

  // The engine's own walker finds the written file block consistent.
  void ExpectConsistent() {
    const IsamCheckReport report = IsamCheckFileBlock((out_ / "RURODOVU").string());
    // A report can be inconsistent with no problem listed, when the block could not be read at
    // all, so the first problem is not taken unconditionally.
    EXPECT_TRUE(report.consistent()) << (report.problems.empty() ? "unreadable" : report.problems[0]);
  }
  void Open() {
    ExpectConsistent();
    // Some tests open several databases one after the other; the engine is initialised for the
    // first and kept for the rest.
    if (!IsamEngine().Initialized) {
      ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    }
    BTOpenFileBlock(fb_, (out_ / "RURODOVU").string(), false, false, false, false);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  // Record 1 is the header and is read through Header; the records after it are addresses and are
  // read through Entry.
  NodeListType Rec(std::int32_t ref) {
    NodeListType r;
    BTGetRec(fb_, ref, r, false);
    EXPECT_TRUE(IsamOK) << "record " << ref;
    return r;
  }
  // Every address of the text under key 1, pointing at its own line.
  void ExpectEveryAddressAtItsLine(const std::string& text) {
    const auto addresses = WalkAddresses(text);
    ASSERT_FALSE(addresses.empty());
    std::set<std::uint16_t> zones;
    for (const auto& a : addresses) {
      std::int32_t ref = 0;
      BTFindKey(fb_, nodelist::ZoneNetNodeKey, ref, BuildZoneNetNodeKey(a.zone, a.net, a.node));
      ASSERT_TRUE(IsamOK) << a.zone << ":" << a.net << "/" << a.node;
      const NodeListType r = Rec(ref);
      // The unary plus makes a plain value of the record's field, so the macro does not have to
      // bind a reference to the field itself.
      ASSERT_EQ(+r.Entry.NodeOffset, static_cast<std::int32_t>(a.offset))
          << a.zone << ":" << a.net << "/" << a.node;
      ASSERT_EQ(+r.Entry.Zone, a.zone);
      ASSERT_EQ(+r.Entry.Net, a.net);
      ASSERT_EQ(+r.Entry.Node, a.node);
      // Net 0 stands for the Zone line itself, so this gathers one number per zone.
      if (a.net == 0) zones.insert(a.zone);
    }
    // Key 1 also holds each zone's own net, unless the text lists it itself.
    EXPECT_EQ(BTUsedKeys(fb_, nodelist::ZoneNetNodeKey), static_cast<std::int32_t>(addresses.size() + zones.size()));
    EXPECT_EQ(BTUsedKeys(fb_, nodelist::ZoneKey), static_cast<std::int32_t>(zones.size()));
  }

  test::TempDir out_;
  IsamFileBlockPtr fb_ = nullptr;
};

TEST_F(NodeListCompilerTest, DemoListWithCostsAndEveryKey) {
  const auto r = Compile(Demo("NODELIST.001"), {}, Demo("COST.CFG"));
  ASSERT_EQ(r.Status, NodeListCompileStatus::kOk) << r.Error;
  EXPECT_EQ(r.TextFile, "NODELIST.001");
  EXPECT_EQ(ReadFile(out_ / "NODELIST.001"), ReadFile(Demo("NODELIST.001")));  // copied beside the database
  // The temporary names used while compiling must be gone after success.
  EXPECT_FALSE(fs::exists(out_ / "NODELIST.$$$"));
  EXPECT_FALSE(fs::exists(out_ / "RURONEW.DAT"));
  Open();

  const NodeListType header = Rec(1);
  EXPECT_EQ(header.Header.NodeListFile.str(), "NODELIST.001");
  EXPECT_EQ(+header.Header.NodeListCrc, 10384);
  ExpectEveryAddressAtItsLine(ReadFile(out_ / "NODELIST.001"));

  // Costs, and the zone's own net standing on the Zone line.
  std::int32_t ref = 0;
  BTFindKey(fb_, nodelist::ZoneNetNodeKey, ref, BuildZoneNetNodeKey(2, 234, 6));
  ASSERT_TRUE(IsamOK);
  // This cost comes from COST.CFG and differs from the default of 12, so the table was really
  // applied.
  EXPECT_EQ(+Rec(ref).Entry.Cost, 500);
  EXPECT_EQ(Rec(ref).Entry.NodeMode, ntNode);
  BTFindKey(fb_, nodelist::ZoneNetNodeKey, ref, BuildZoneNetNodeKey(1, 1, 0));
  ASSERT_TRUE(IsamOK);
  // Copied before `ref` is used for the zone's record: the two are separate records with different
  // modes that share one line offset.
  const NodeListType zone_net = Rec(ref);
  BTFindKey(fb_, nodelist::ZoneNetNodeKey, ref, BuildZoneNetNodeKey(1, 0, 0));
  EXPECT_EQ(+zone_net.Entry.NodeOffset, +Rec(ref).Entry.NodeOffset);
  EXPECT_EQ(zone_net.Entry.NodeMode, ntNet);
  EXPECT_EQ(Rec(ref).Entry.NodeMode, ntZone);

  // Key 3: each zone once, in order. Key 4: nets and regions of zone 1.
  std::vector<std::uint16_t> zones;
  std::string key;
  // Puts the key's position before its first entry, so the first BTNextKey gives the smallest
  // zone.
  BTClearKey(fb_, nodelist::ZoneKey);
  for (BTNextKey(fb_, nodelist::ZoneKey, ref, key); IsamOK; BTNextKey(fb_, nodelist::ZoneKey, ref, key))
    zones.push_back(std::uint16_t{Rec(ref).Entry.Zone});
  EXPECT_EQ(zones, (std::vector<std::uint16_t>{1, 2, 3}));
  std::vector<std::string> nets;
  key = BuildZoneNetKey(1, 0);
  // The search lands on the first key not below 1:0. Keys start with the zone in two bytes, so the
  // walk stops at the first key of another zone.
  for (BTSearchKey(fb_, nodelist::ZoneNetKey, ref, key); IsamOK && key.substr(0, 2) == WordToKey(1);
       BTNextKey(fb_, nodelist::ZoneNetKey, ref, key)) {
    const auto e = Rec(ref).Entry;
    nets.push_back(std::to_string(e.Net) + (e.NodeMode == ntRegion ? "R" : ""));
  }
  EXPECT_EQ(nets, (std::vector<std::string>{"1", "11R", "100", "200"}));

  // Key 2: a typed name finds the node records of that sysop in order.
  std::vector<std::string> hits;
  key = BuildSysopKey("JOHN SMITH");
  // The key is stored packed, so it is unpacked to test the name. Matching names lie side by side,
  // and the first key without the name ends the walk.
  for (BTSearchKey(fb_, nodelist::SysopKey, ref, key);
       IsamOK && Unpack6BitKeyUC(key).find("JOHN SMITH") != std::string::npos;
       BTNextKey(fb_, nodelist::SysopKey, ref, key)) {
    const auto e = Rec(ref).Entry;
    hits.push_back(std::to_string(e.Zone) + ":" + std::to_string(e.Net) + "/" + std::to_string(e.Node));
  }
  // The order is that of the sysop key, not of the addresses: 1:100/6 comes after 2:234/6.
  EXPECT_EQ(hits, (std::vector<std::string>{"1:11/5", "1:100/2", "2:234/6", "1:100/6"}));
}

TEST_F(NodeListCompilerTest, RealListsEveryAddressAtItsOwnLine) {
  for (const char* name : {"NODELIST.122", "NODELIST.362"}) {
    SCOPED_TRACE(name);
    const auto r = Compile(Shared(name));
    ASSERT_EQ(r.Status, NodeListCompileStatus::kOk) << r.Error;
    EXPECT_EQ(r.Errors + r.Warnings, 0u);
    Open();
    EXPECT_EQ(Rec(1).Header.NodeListFile.str(), name);
    ExpectEveryAddressAtItsLine(ReadFile(out_ / name));
    EXPECT_EQ(+Rec(2).Entry.Cost, 12);  // --default-cost without a cost table
    // Closed before the next list is compiled over the same database files.
    BTCloseFileBlock(fb_);
    fb_ = nullptr;
  }
}

// The summary's parts add up to the records in the database, and the
// progress reaches the end of every stage, in order.
TEST_F(NodeListCompilerTest, SummaryCountsAddUpAndProgressReachesTheEnd) {
  struct Case {
    const char* list;
    std::vector<std::string> diffs;
  };
  for (const Case& c : {Case{"NODELIST.122", {}}, Case{"NODELIST.362", {}}, Case{"NODELIST.362", {"NODEDIFF.003"}}}) {
    SCOPED_TRACE(std::string(c.list) + (c.diffs.empty() ? "" : " + diff"));
    std::vector<std::string> diffs;
    for (const auto& d : c.diffs) diffs.push_back(Shared(d));
    // Collects each progress call as stage, steps done and total, to be checked once the compile
    // is over.
    std::vector<std::tuple<NodeListStage, std::uint64_t, std::uint64_t>> told;
    const auto r = Compile(Shared(c.list), diffs, "", false,
                           [&](NodeListStage s, std::uint64_t done, std::uint64_t total) {
                             told.emplace_back(s, done, total);
                           });
    ASSERT_EQ(r.Status, NodeListCompileStatus::kOk) << r.Error;
    EXPECT_EQ(r.HeaderRecords, 1u);
    EXPECT_EQ(r.Records, r.HeaderRecords + r.Zones + r.Regions + r.Nets + r.Nodes);
    EXPECT_EQ(r.DiffsApplied, c.diffs.size());
    // A zone's own net is a record without a line of its own. Leaving those and the header out
    // gives the number of address lines, and the text has comment lines besides.
    EXPECT_GT(r.Lines, r.Records - r.HeaderRecords - r.ZoneNets);
    Open();
    EXPECT_EQ(BTUsedRecs(fb_), static_cast<std::int32_t>(r.Records));
    std::uint64_t entries = 0;
    for (int k = 1; k <= BTNrOfKeys(fb_); ++k) entries += static_cast<std::uint64_t>(BTUsedKeys(fb_, k));
    BTCloseFileBlock(fb_);
    fb_ = nullptr;

    ASSERT_FALSE(told.empty());
    for (std::size_t i = 1; i < told.size(); ++i) {
      ASSERT_LE(std::get<0>(told[i - 1]), std::get<0>(told[i])) << "stages out of order";
      // The steps done may not fall within a stage; a new stage starts its own count.
      if (std::get<0>(told[i - 1]) == std::get<0>(told[i])) {
        ASSERT_LE(std::get<1>(told[i - 1]), std::get<1>(told[i])) << "progress went back";
      }
    }
    const auto& [stage, done, total] = told.back();
    EXPECT_EQ(stage, NodeListStage::kWritingDatabase);
    EXPECT_EQ(done, total);
    EXPECT_EQ(total, r.Records + entries);  // every record and every key entry is one step
    // Applying diffs is reported once per diff, and not at all without one.
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [](const auto& t) { return std::get<0>(t) == NodeListStage::kApplyingDiffs; }),
              static_cast<std::ptrdiff_t>(c.diffs.size()));
  }
}

// The file block is bulk-loaded; built instead record by record and entry
// by entry through the engine from the same plan, it must read the same:
// the same data file, the same entries in every key's walk, the same sysop
// searches, and both sound to the checker.
TEST_F(NodeListCompilerTest, BulkLoadedDatabaseReadsAsOneBuiltEntryByEntry) {
  for (const char* name : {"NODELIST.122", "NODELIST.362"}) {
    SCOPED_TRACE(name);
    const auto r = Compile(Shared(name));
    ASSERT_EQ(r.Status, NodeListCompileStatus::kOk) << r.Error;
    const std::string text = ReadFile(Shared(name));
    const NodeListText nl = ReadNodeListText(text);
    // The plan is given the same cost, name and CRC as the compile. Any difference would land in
    // the records and make the data files differ.
    const NodeListDbPlan plan = PlanNodeListDb(nl, CostTable::Uniform(12), name, nl.Crc.Computed);

    const std::string one_by_one = (out_ / "ONEBYONE").string();
    if (!IsamEngine().Initialized) {
      ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    }
    IsamIndDescr descr{};
    for (int k = 0; k < kNodeListNumKeys; ++k) {
      // Key descriptions are indexed from 0, while the engine's calls number the keys from 1.
      descr.Key[k].KeyL = static_cast<std::uint8_t>(kNodeListKeyLen[k]);
      descr.Key[k].AllowDupK = kNodeListKeyDups[k];
    }
    BTCreateFileBlock(one_by_one, kNodeListRecLen, kNodeListNumKeys, descr);
    ASSERT_TRUE(IsamOK);
    BTOpenFileBlock(fb_, one_by_one, false, false, false, false);
    ASSERT_TRUE(IsamOK);
    // The plan's key entries name records by number, so the records have to be added in the plan's
    // order for those numbers to fit.
    for (const NodeListType& rec : plan.Records) {
      std::int32_t ref = 0;
      BTAddRec(fb_, ref, std::span(reinterpret_cast<const std::uint8_t*>(&rec), sizeof rec));
      ASSERT_TRUE(IsamOK);
    }
    for (int k = 1; k <= kNodeListNumKeys; ++k)
      for (const NodeListKeyEntry& e : plan.Keys[k - 1]) {
        BTAddKey(fb_, k, e.Ref, e.Key);
        ASSERT_TRUE(IsamOK) << k << " " << e.Ref;
      }
    // Closed before the files are read and checked from outside the engine.
    BTCloseFileBlock(fb_);
    ASSERT_TRUE(IsamOK);

    // The data files must match byte for byte. The index files are compared by what they yield,
    // since loading in bulk and inserting one by one can divide the same entries among pages
    // differently.
    EXPECT_EQ(ReadFile(out_ / "RURODOVU.DAT"), ReadFile(out_ / "ONEBYONE.DAT"));
    const IsamCheckReport bulk = IsamCheckFileBlock((out_ / "RURODOVU").string());
    const IsamCheckReport engine = IsamCheckFileBlock(one_by_one);
    EXPECT_TRUE(bulk.consistent()) << (bulk.problems.empty() ? "unreadable" : bulk.problems[0]);
    EXPECT_TRUE(engine.consistent());
    EXPECT_EQ(bulk.entries, engine.entries);

    // Each block's walks, and a sysop search for every tenth sysop key.
    auto read = [&](const std::string& block) {
      std::vector<std::string> out;
      BTOpenFileBlock(fb_, block, true, false, false, false);
      EXPECT_TRUE(IsamOK);
      for (int k = 1; k <= kNodeListNumKeys; ++k) {
        BTClearKey(fb_, k);
        std::string key;
        std::int32_t ref = 0;
        for (BTNextKey(fb_, k, ref, key); IsamOK; BTNextKey(fb_, k, ref, key))
          out.push_back(std::to_string(k) + " " + key + " " + std::to_string(ref));
        // Shows that the walk ran to the end of the key and did not stop on some other error.
        EXPECT_EQ(IsamError, kIsamNoLargerKey);
      }
      const auto& sysops = plan.Keys[nodelist::SysopKey - 1];
      for (std::size_t i = 0; i < sysops.size(); i += 10) {
        // Three bytes of the key make a partial search, as for a half-typed name. The engine's
        // error code goes into the list too, so both blocks must also fail alike.
        std::string key = sysops[i].Key.substr(0, 3);
        std::int32_t ref = 0;
        BTSearchKey(fb_, nodelist::SysopKey, ref, key);
        out.push_back("search " + std::to_string(IsamError) + " " + key + " " + std::to_string(ref));
      }
      BTCloseFileBlock(fb_);
      return out;
    };
    const auto got = read((out_ / "RURODOVU").string());
    // Key 1 has an entry for every record but the header, key 2 the sysop entries, key 3 the
    // zones, key 4 regions and nets. The last term rounds up the searches: 41 sysop entries are
    // searched at 0, 10, 20, 30 and 40, which is (41 + 9) / 10 = 5.
    EXPECT_EQ(got.size(),
              r.Records - 1 + r.SysopEntries + r.Zones + r.Regions + r.Nets + (r.SysopEntries + 9) / 10);
    EXPECT_EQ(got, read(one_by_one));
  }
}

TEST_F(NodeListCompilerTest, DiffIsAppliedAndTheResultIsWhatTheDatabasePointsInto) {
  const auto r = Compile(Shared("NODELIST.362"), {Shared("NODEDIFF.003")});
  ASSERT_EQ(r.Status, NodeListCompileStatus::kOk) << r.Error;
  EXPECT_EQ(r.TextFile, "NODELIST.003");
  EXPECT_EQ(r.Crc, 2616);
  // The patched text is read from the output directory, because the offsets in the database refer
  // to it and not to the list that went in.
  const std::string text = ReadFile(out_ / "NODELIST.003");
  EXPECT_TRUE(CheckNodeListCrc(text).Valid());
  Open();
  EXPECT_EQ(Rec(1).Header.NodeListFile.str(), "NODELIST.003");
  EXPECT_EQ(+Rec(1).Header.NodeListCrc, 2616);
  ExpectEveryAddressAtItsLine(text);
}

TEST_F(NodeListCompilerTest, RefusalsAndFailuresLeaveTheOldDatabase) {
  ASSERT_EQ(Compile(Demo("NODELIST.001")).Status, NodeListCompileStatus::kOk);
  const std::string old_dat = ReadFile(out_ / "RURODOVU.DAT"), old_ix = ReadFile(out_ / "RURODOVU.IX");
  // The number of files before the failures; a leftover temporary file or copied list would raise
  // it.
  const auto files_before = std::distance(fs::directory_iterator(out_.path()), fs::directory_iterator());

  // The damaged inputs live in a directory of their own, so they do not disturb that count.
  test::TempDir in;
  std::string bad = ReadFile(Demo("NODELIST.001"));
  // Lands at the end of net 100, just before the next Host line, so the bad line would be 1:100/7.
  // It also makes the list's stated CRC wrong.
  bad.insert(bad.find("Host,200"), ",7,Too_Few_Fields\r\n");
  WriteFile(in / "NODELIST.002", bad);
  WriteFile(in / "BAD.CFG", "default 1\nzone 1 40000\n");
  std::string day3 = ReadFile(Shared("NODEDIFF.003"));
  // Index 20 is the last letter of the 21-character name. The length stays the same, so the diff
  // still applies and just the CRC of its result can reveal the change.
  day3[day3.find("RemoteAccess_Help_USA") + 20] = 'B';  // an added line changed: the result's CRC fails
  WriteFile(in / "NODEDIFF.BAD", day3);

  struct Case {
    const char* what;
    NodeListCompileResult result;
    NodeListCompileStatus status;
  };
  // The compiles run while this array is filled, one after the other, so the file checks below see
  // the effect of all six. Refused means the list's content was turned down; failed means an input
  // was missing, unreadable or did not fit.
  const Case cases[] = {
      {"strict, bad line", Compile((in / "NODELIST.002").string(), {}, "", true),
       NodeListCompileStatus::kRefused},
      {"bad cost table", Compile(Demo("NODELIST.001"), {}, (in / "BAD.CFG").string()),
       NodeListCompileStatus::kFailed},
      {"missing list", Compile((in / "NOPE.001").string()), NodeListCompileStatus::kFailed},
      {"diff not made for it", Compile(Demo("NODELIST.001"), {Shared("NODEDIFF.003")}),
       NodeListCompileStatus::kFailed},
      {"diff result CRC", Compile(Shared("NODELIST.362"), {(in / "NODEDIFF.BAD").string()}),
       NodeListCompileStatus::kRefused},
      {"no entries", Compile(Shared("NODEDIFF.003")), NodeListCompileStatus::kRefused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.Status, c.status) << c.what << ": " << c.result.Error;
    EXPECT_FALSE(c.result.Error.empty()) << c.what;
  }
  EXPECT_EQ(cases[0].result.Errors, 1u);
  ASSERT_FALSE(cases[0].result.Problems.empty());
  // The problem names the file and the number of the inserted line, 20.
  EXPECT_EQ(cases[0].result.Problems[0].substr(0, 17), "NODELIST.002(20):");
  ASSERT_FALSE(cases[1].result.Problems.empty());
  EXPECT_EQ(cases[1].result.Problems[0].substr(0, 11), "BAD.CFG(2):");

  EXPECT_EQ(ReadFile(out_ / "RURODOVU.DAT"), old_dat);
  EXPECT_EQ(ReadFile(out_ / "RURODOVU.IX"), old_ix);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_.path()), fs::directory_iterator()), files_before);

  // Without strict the bad line is skipped and the rest compiled.
  const auto lenient = Compile((in / "NODELIST.002").string());
  ASSERT_EQ(lenient.Status, NodeListCompileStatus::kOk) << lenient.Error;
  EXPECT_EQ(lenient.Errors, 1u);
  EXPECT_EQ(lenient.Warnings, 1u);  // the CRC no longer matches
  Open();
  std::int32_t ref = 0;
  BTFindKey(fb_, nodelist::ZoneNetNodeKey, ref, BuildZoneNetNodeKey(1, 100, 7));
  EXPECT_FALSE(IsamOK);
  // This node stands after the bad line, so finding it shows that the compile went on past the
  // skipped line.
  BTFindKey(fb_, nodelist::ZoneNetNodeKey, ref, BuildZoneNetNodeKey(1, 200, 2));
  EXPECT_TRUE(IsamOK);
}

// Fails each file operation of a compile in turn: every run either succeeds
// or leaves the old database whole, or (failing while files are put in
// place) no database at all; never a mixed one, never a temporary file.
TEST_F(NodeListCompilerTest, FaultSweep) {
  ASSERT_EQ(Compile(Demo("NODELIST.001")).Status, NodeListCompileStatus::kOk);
  const std::string old_dat = ReadFile(out_ / "RURODOVU.DAT"), old_ix = ReadFile(out_ / "RURODOVU.IX");
  const std::string old_text = ReadFile(out_ / "NODELIST.001");

  // Wraps the real file system, and ScopedFs puts it in use for this test. The test's own helpers
  // go through the standard library, so their reads and writes are neither counted nor failed.
  platform::FaultFileSystem faults(platform::RealFs());
  platform::ScopedFs scoped(faults);
  faults.ResetCounts();
  // A run without faults gives both the expected new files and the number of operations to fail
  // one by one.
  ASSERT_EQ(Compile(Demo("NODELIST.001"), {}, Demo("COST.CFG")).Status, NodeListCompileStatus::kOk);
  const std::string new_dat = ReadFile(out_ / "RURODOVU.DAT"), new_ix = ReadFile(out_ / "RURODOVU.IX");
  // If both databases were alike, the checks below could not tell an old file from a new one.
  ASSERT_NE(new_dat, old_dat);  // the costs differ
  const std::uint64_t ops = faults.Count(platform::FsOp::kAny);
  ASSERT_GT(ops, 10u);

  int failed = 0;
  for (std::uint64_t n = 1; n <= ops; ++n) {
    // Start each run from the old database.
    WriteFile(out_ / "RURODOVU.DAT", old_dat);
    WriteFile(out_ / "RURODOVU.IX", old_ix);
    faults.FailNth(platform::FsOp::kAny, n, platform::kDosWriteFault);
    const auto r = Compile(Demo("NODELIST.001"), {}, Demo("COST.CFG"));
    // Disarmed before anything else, so a fault not yet reached cannot strike later.
    faults.Disarm();
    // A run cut short may leave the global engine in the middle of its work; the next one starts
    // clean.
    IsamResetEngine();
    const bool has_dat = fs::exists(out_ / "RURODOVU.DAT"), has_ix = fs::exists(out_ / "RURODOVU.IX");
    EXPECT_FALSE(fs::exists(out_ / "RURONEW.DAT")) << n;
    EXPECT_FALSE(fs::exists(out_ / "RURONEW.IX")) << n;
    EXPECT_FALSE(fs::exists(out_ / "NODELIST.$$$")) << n;
    EXPECT_EQ(ReadFile(out_ / "NODELIST.001"), old_text) << n;
    // Success is allowed despite the fault, but then the database must be completely the new one.
    if (r.Status == NodeListCompileStatus::kOk) {
      EXPECT_EQ(ReadFile(out_ / "RURODOVU.DAT"), new_dat) << n;
      EXPECT_EQ(ReadFile(out_ / "RURODOVU.IX"), new_ix) << n;
      continue;
    }
    ++failed;
    EXPECT_EQ(r.Status, NodeListCompileStatus::kFailed) << n;
    if (has_dat) {
      EXPECT_EQ(ReadFile(out_ / "RURODOVU.DAT"), old_dat) << n;
      // An old data file is of use just with its old index, so both must be there and unchanged.
      ASSERT_TRUE(has_ix) << n;
      EXPECT_EQ(ReadFile(out_ / "RURODOVU.IX"), old_ix) << n;
    }
  }
  // Guards against a sweep in which no fault reached the compiler and all checks passed for
  // nothing.
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace qv
