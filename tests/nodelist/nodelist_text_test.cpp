/*
 * Checks the nodelist text reader, the CRC over nodelist text and the applying of difference
 * files, on real lists, small built lists and damaged ones. WithHeader builds a list whose stated
 * CRC is right, so a test that expects no problems, or one particular fault, gets no stray CRC
 * warning. Addr turns an entry into the text that the expected maps are keyed by, and
 * ExpectOffsetsPointAtTheirLines ties entries back to the bytes they came from. The CRC is also
 * compared with a second, bitwise implementation, so an error in the fast one cannot confirm
 * itself.
 */
#include "nodelist/nodelist_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>

#include "nodelist/nodelist_text_diff.h"

namespace qv {
namespace {

// Binary mode keeps CR LF and 0x1A as they are on disk; the offset and CRC checks depend on exact
// bytes. The check is EXPECT because ASSERT needs a function returning void, so an unreadable file
// is reported and then yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string SharedList(const std::string& name) {
  return ReadFile(std::string(QV_TEST_DATA_DIR) + "/nodelists/" + name);
}

// A nodelist with a correct header over `body` (lines joined with `eol`).
std::string WithHeader(const std::string& body_lf, const std::string& eol = "\r\n") {
  // Two bodies are built: one with the caller's line ends for the text, one always with CR LF for
  // the CRC. An LF list therefore states the same value as its CR LF twin, and the header line
  // itself stays outside the sum.
  std::string body;
  // The cast to void is needed because both arms of ?: must have the same type: append returns a
  // string reference, push_back returns nothing.
  for (char c : body_lf) c == '\n' ? (void)body.append(eol) : body.push_back(c);
  std::string crlf_body;
  for (char c : body_lf) c == '\n' ? (void)crlf_body.append("\r\n") : crlf_body.push_back(c);
  // Five digits hold the largest 16-bit value, 65535, so with the closing NUL six of the eight
  // bytes are used.
  char crc[8];
  std::snprintf(crc, sizeof crc, "%05u", NodeListCrc16(crlf_body));
  return ";A Test Nodelist for Monday -- Day number 042 : " + std::string(crc) + eol + body;
}

// Zone 2, net 234, node 11 becomes "2:234/11". Two entries with the same text here count as the
// same address in the maps and sets below.
std::string Addr(const NodeListEntry& e) {
  return std::to_string(e.Address.Zone) + ":" + std::to_string(e.Address.Net) + "/" +
         std::to_string(e.Address.Node);
}

// Every entry's offset is the start of its own line, which names its number.
void ExpectOffsetsPointAtTheirLines(const std::string& text, const NodeListText& nl) {
  // ASSERT in a helper leaves just the helper, so the first bad entry ends this walk while the
  // calling test goes on.
  for (const auto& e : nl.Entries) {
    ASSERT_LT(e.Offset, text.size());
    ASSERT_TRUE(e.Offset == 0 || text[e.Offset - 1] == '\n') << Addr(e);
    const std::string line = text.substr(e.Offset, text.find_first_of("\r\n", e.Offset) - e.Offset);
    // Cuts out the text between the first and second comma: "Host,234,Net_234,..." gives "234",
    // and ",7,Zone_Net_Node,..." with its empty keyword gives "7".
    const std::string number =
        line.substr(line.find(',') + 1, line.find(',', line.find(',') + 1) - line.find(',') - 1);
    // Which part of the address the line names depends on the entry. A Zone line yields two
    // entries, 2:0/0 and 2:2/0, sharing one line and so the zone's number; a node line names its
    // node, a Region or Host line its net.
    const std::uint16_t expected = e.Mode == ntZone || e.ZoneNet ? e.Address.Zone
                                   : e.Mode == ntNode            ? e.Address.Node
                                                                 : e.Address.Net;
    ASSERT_EQ(number, std::to_string(expected)) << Addr(e) << " line " << e.LineNumber;
  }
}

TEST(NodeListText, RealListsParseCleanlyWithTheirCounts) {
  struct Case {
    const char* file;
    std::uint32_t zones, regions, hosts, addresses;
    std::uint16_t crc;
  };
  // These counts belong to the exact bytes of the two data files and change if a file is replaced.
  // Addresses leaves out the extra net entry that each zone gets: 2687 addresses and 4 zones make
  // 2691 entries in the first list.
  for (const Case& c :
       {Case{"NODELIST.122", 4, 33, 211, 2687, 22374}, Case{"NODELIST.362", 6, 76, 815, 33699, 21696}}) {
    const std::string text = SharedList(c.file);
    const NodeListText nl = ReadNodeListText(text);
    EXPECT_EQ(nl.Errors, 0u) << c.file << ": " << (nl.Problems.empty() ? "" : nl.Problems[0].Message);
    EXPECT_EQ(nl.Warnings, 0u) << c.file;
    EXPECT_TRUE(nl.Crc.Valid()) << c.file << " computed " << nl.Crc.Computed;
    // A list without a stated CRC would give 0 here and fail, since neither expected value is 0.
    EXPECT_EQ(nl.Crc.Stated.value_or(0), c.crc) << c.file;
    EXPECT_EQ(nl.Zones, c.zones) << c.file;
    EXPECT_EQ(nl.Regions, c.regions) << c.file;
    EXPECT_EQ(nl.Hosts, c.hosts) << c.file;
    EXPECT_EQ(nl.Addresses(), c.addresses) << c.file;
    EXPECT_EQ(nl.Entries.size(), c.addresses + c.zones) << c.file;  // plus each zone's own net
    ExpectOffsetsPointAtTheirLines(text, nl);
  }
}

// The CRC bit by bit, straight from its definition: the table-driven one
// must agree with it on every length, start value and split.
std::uint16_t BitwiseCrc16(std::string_view bytes, std::uint16_t crc) {
  // The loop variable is unsigned so that bytes from 0x80 up are not sign-extended, which would
  // set bits above the byte when it is shifted into the high half.
  for (unsigned char c : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (c << 8));
    // Each round shifts out the top bit and, if it was set, folds in the polynomial 0x1021. The
    // cast drops what the shift pushed past 16 bits.
    for (int b = 0; b < 8; ++b)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

TEST(NodeListText, Crc16AgreesWithTheBitwiseDefinitionOnTheRealLists) {
  for (const char* file : {"NODELIST.122", "NODELIST.362", "NODEDIFF.003"}) {
    const std::string text = SharedList(file);
    EXPECT_EQ(NodeListCrc16(text), BitwiseCrc16(text, 0)) << file;
    // Every length up to 17 bytes from odd places, continued from a value
    // other than 0, and the whole text in two pieces cut at a byte that is
    // not a multiple of 8.
    for (std::size_t start : {0u, 1u, 7u, 1001u}) {
      // Lengths 0 to 17 take in the empty piece, which must hand back the start value, and sizes
      // just below, at and above 8 and 16 bytes.
      for (std::size_t n = 0; n <= 17; ++n) {
        const std::string_view piece = std::string_view(text).substr(start, n);
        ASSERT_EQ(NodeListCrc16(piece, 0xA5C3), BitwiseCrc16(piece, 0xA5C3))
            << file << " " << start << "+" << n;
      }
    }
    const std::size_t cut = text.size() / 3 + 5;
    // The inner call's result is the start value of the outer one, so the CRC can be carried from
    // one piece of a text to the next.
    EXPECT_EQ(NodeListCrc16(std::string_view(text).substr(cut),
                            NodeListCrc16(std::string_view(text).substr(0, cut))),
              BitwiseCrc16(text, 0))
        << file;
  }
}

// The check value counts every line as ended by CR LF: the real list with
// some lines ended by a bare LF (the first, runs, the one before the last)
// still gives its stated value.
TEST(NodeListText, CrcOfTheRealListWithMixedLineEndsIsItsStatedValue) {
  const std::string crlf = SharedList("NODELIST.362");
  std::string mixed;
  std::size_t line = 0;
  const std::size_t lines = static_cast<std::size_t>(std::count(crlf.begin(), crlf.end(), '\n'));
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    // Only the CR of a pair is dropped; its LF is copied on the next turn of the loop, so no line
    // is lost or joined.
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') {
      // Lines count from 0 here, so 0 and 1, 7 and 8, 14 and 15 and so on lose their CR, which
      // gives runs of two bare line ends between CR LF ones.
      const bool bare = line == 1 || line % 7 == 0 || line % 7 == 1 || line + 2 == lines;
      ++line;
      if (bare) continue;
    }
    mixed.push_back(crlf[i]);
  }
  // Without this the test would pass on an unchanged text and prove nothing about bare line ends.
  ASSERT_LT(mixed.size(), crlf.size());
  const NodeListCrcCheck check = CheckNodeListCrc(mixed);
  EXPECT_EQ(check.Computed, 21696);
  EXPECT_TRUE(check.Valid());
}

TEST(NodeListText, DiffOfDay003GivesItsStatedCrc) {
  // The difference must be applied to the very list it was made from, here day 362. The result is
  // then read again as a list, so its header must also give day 3 and its offsets must fit the new
  // text.
  const NodeDiffResult r = ApplyNodeDiff(SharedList("NODELIST.362"), SharedList("NODEDIFF.003"));
  ASSERT_TRUE(r.Ok) << r.ErrorLine << ": " << r.Error;
  EXPECT_TRUE(r.Crc.Valid());
  EXPECT_EQ(r.Crc.Computed, 2616);
  const NodeListText nl = ReadNodeListText(r.Text);
  EXPECT_EQ(nl.Errors, 0u);
  EXPECT_EQ(nl.DayNumber.value_or(0), 3);
  ExpectOffsetsPointAtTheirLines(r.Text, nl);
}

TEST(NodeListText, DemoListIsValid) {
  const std::string text = ReadFile(std::string(QV_SOURCE_DIR) + "/demo/NODELIST.001");
  const NodeListText nl = ReadNodeListText(text);
  EXPECT_TRUE(nl.Crc.Valid());
  EXPECT_EQ(nl.Errors + nl.Warnings, 0u);
  EXPECT_EQ(nl.Zones, 3u);
  // A rejected line is counted apart from errors and warnings, which is why the list can hold one
  // and still have no problems.
  EXPECT_EQ(nl.RejectedLines, 1u);
  ExpectOffsetsPointAtTheirLines(text, nl);
}

const char* kSmallList =
    ";S a comment\n"
    "Zone,2,Europe,BE,Zed_Coord,32-1,9600,CM\n"
    ",7,Zone_Net_Node,BE,A_B,32-2,9600\n"
    "Region,24,Germany,DE,Reg_Coord,49-1,9600\n"
    ",3,Region_Node,DE,C_D,49-2,9600\n"
    ";E ,4,Rejected,DE,E_F,49-3,9600\n"
    "Host,234,Net_234,DE,Host_Sysop,49-4,9600\n"
    "Hub,10,My_Hub,DE,G_H,49-5,9600\n"
    "Pvt,11,Private,DE,I_J,-Unpublished-,9600\n"
    "Hold,12,Held,DE,K_L,49-6,9600\n"
    "Down,13,Down_Sys,DE,M_N,49-7,9600\n"
    "Point,1,A_Point,DE,O_P,49-8,9600\n"
    "Boss,2:234/13\n"
    "HOST,235,Upper_Case_Keyword,DE,Q_R,49-9,9600\n"
    ",1,Last,DE,S_T,49-10,9600,XA\n";

TEST(NodeListText, AddressesModesAndLineKinds) {
  for (const std::string eol : {"\r\n", "\n"}) {
    for (const bool eof : {false, true}) {
      std::string text = WithHeader(kSmallList, eol);
      // The end-of-file mark must change neither the CRC nor the line count, which stays 16: the
      // header and the 15 lines of the list.
      if (eof) text += '\x1A';
      const NodeListText nl = ReadNodeListText(text);
      EXPECT_TRUE(nl.Crc.Valid()) << "eol " << eol.size() << " eof " << eof;
      EXPECT_EQ(nl.Errors + nl.Warnings, 0u);
      std::map<std::string, NodeType> got;
      // Hub, Pvt, Hold and Down lines all come out as ntNode; what tells them apart is the entry's
      // Keyword, checked below for the Pvt line.
      for (const auto& e : nl.Entries) got[Addr(e)] = e.Mode;
      const std::map<std::string, NodeType> want = {
          {"2:0/0", ntZone},    {"2:2/0", ntNet},     {"2:2/7", ntNode},    {"2:24/0", ntRegion},
          {"2:24/3", ntNode},   {"2:234/0", ntNet},   {"2:234/10", ntNode}, {"2:234/11", ntNode},
          {"2:234/12", ntNode}, {"2:234/13", ntNode}, {"2:235/0", ntNet},   {"2:235/1", ntNode},
      };
      EXPECT_EQ(got, want);
      // The ";E ,4" line is counted twice over, as a rejected line and as a comment, and makes no
      // entry.
      EXPECT_EQ(nl.RejectedLines, 1u);
      EXPECT_EQ(nl.CommentLines, 3u);  // header, ;S, ;E
      EXPECT_EQ(nl.PointLines, 2u);
      EXPECT_EQ(nl.Lines, 16u);
      // Entries follow the order of the text, with the zone's own net straight after its zone, so
      // index 7 is the Pvt line.
      const auto& pvt = nl.Entries[7];
      EXPECT_EQ(Addr(pvt), "2:234/11");
      EXPECT_EQ(pvt.Keyword, NodeListKeyword::kPvt);
      EXPECT_EQ(pvt.Phone, "-Unpublished-");
      EXPECT_EQ(pvt.Sysop, "I_J");  // underscores kept
      EXPECT_EQ(pvt.LineNumber, 10u);
      ExpectOffsetsPointAtTheirLines(text, nl);
    }
  }
}

TEST(NodeListText, ExplicitHostForTheZoneNetReplacesTheZoneLine) {
  const std::string text = WithHeader(
      "Zone,1,NA,US,Z,1-1,9600\n"
      ",5,Under_Zone,US,A,1-2,9600\n"
      "Host,1,Net_One,US,H,1-3,9600\n"
      ",6,Under_Host,US,B,1-4,9600\n");
  const NodeListText nl = ReadNodeListText(text);
  ASSERT_EQ(nl.Errors, 0u);
  // The zone, its two nodes and a single entry for net 1. Had the net made from the Zone line been
  // kept as well, there would be five entries and a repeated address.
  ASSERT_EQ(nl.Entries.size(), 4u);
  EXPECT_EQ(Addr(nl.Entries[2]), "1:1/0");
  EXPECT_EQ(nl.Entries[2].LineNumber, 4u);  // the Host line, not the Zone line
  EXPECT_FALSE(nl.Entries[2].ZoneNet);
}

TEST(NodeListText, BadLinesAreReportedWithTheirNumbersAndLeftOut) {
  const std::string text = WithHeader(
      ",1,Before_Zone,X,A,1,9600\n"          // 2
      "Zone,1,NA,US,Z,1-1,9600\n"            // 3
      ",2,Too_Few,US,B,1-2\n"                // 4
      ",x2,Bad_Number,US,C,1-3,9600\n"       // 5
      ",70000,Too_Big,US,D,1-4,9600\n"       // 6
      ",0,Zero,US,E,1-5,9600\n"              // 7
      ",3,Good,US,F,1-6,9600\n"              // 8
      ",3,Twice,US,G,1-7,9600\n"             // 9
      "Host,abc,Bad_Host,US,H,1-8,9600\n"    // 10
      ",4,Under_Bad_Host,US,I,1-9,9600\n"    // 11
      "Host,100,Good_Host,US,J,1-10,9600\n"  // 12
      "," +
      std::string(1100, 'L') +
      ",US,K,1-11,9600\n"                           // 13
      "Gateway,5,Unknown_Keyword,US,L,1-12,9600\n"  // 14
      "Zone,zz,Bad_Zone,US,M,1-13,9600\n"           // 15
      "Host,200,Under_Bad_Zone,US,N,1-14,9600\n"    // 16
      "Zone,1,Zone_Twice,US,O,1-15,9600\n"          // 17
      ",9,In_Repeated_Zone,US,P,1-16,9600\n");      // 18
  const NodeListText nl = ReadNodeListText(text);
  std::map<std::uint32_t, std::string> problems;
  // Several problems on one line run together in one slot, and only the start of each slot is
  // compared. The totals below, 12 errors and 1 warning for 13 lines, are what exposes an extra
  // one.
  for (const auto& p : nl.Problems)
    problems[p.LineNumber] += (p.Level == NodeListProblem::kError ? "E:" : "W:") + p.Message;
  const std::map<std::uint32_t, std::string> want_prefix = {
      {2, "E:entry before the first Zone line"},
      {4, "E:too few fields (6"},
      {5, "E:\"x2\" is not a node number"},
      {6, "E:node number 70000 out of range"},
      {7, "E:node number 0 out of range"},
      {9, "E:address 1:1/3 given twice (first on line 8)"},
      {10, "E:\"abc\" is not a Host number"},
      {11, "E:entry under a Host line that was left out"},
      {13, "E:line longer than 1024"},
      {14, "W:unknown keyword \"Gateway\" read as a node"},
      {15, "E:\"zz\" is not a Zone number"},
      {16, "E:entry under a Zone line that was left out"},
      {17, "E:address 1:0/0 given twice (first on line 3)"},
  };
  // This has to come before the loop, where indexing the map would add an empty slot for a missing
  // line.
  ASSERT_EQ(problems.size(), want_prefix.size());
  for (const auto& [line, prefix] : want_prefix)
    EXPECT_EQ(problems[line].substr(0, prefix.size()), prefix) << "line " << line << ": " << problems[line];
  EXPECT_EQ(nl.Errors, 12u);
  EXPECT_EQ(nl.Warnings, 1u);

  std::map<std::string, std::uint32_t> lines;
  for (const auto& e : nl.Entries) lines[Addr(e)] = e.LineNumber;
  const std::map<std::string, std::uint32_t> want = {{"1:0/0", 3},    {"1:1/0", 3},    {"1:1/3", 8},
                                                     {"1:100/0", 12}, {"1:100/5", 14}, {"1:1/9", 18}};
  EXPECT_EQ(lines, want);
}

TEST(NodeListText, HeaderProblemsAreWarnings) {
  std::string bad_crc = WithHeader("Zone,1,NA,US,Z,1-1,9600\n");
  // Flipping the lowest bit of the first CRC digit gives its neighbour, such as 2 for 3, so the
  // field still consists of digits but states another value.
  bad_crc[bad_crc.find(" : ") + 3] ^= 1;
  NodeListText nl = ReadNodeListText(bad_crc);
  EXPECT_FALSE(nl.Crc.Valid());
  ASSERT_EQ(nl.Problems.size(), 1u);
  EXPECT_EQ(nl.Problems[0].Level, NodeListProblem::kWarning);
  EXPECT_EQ(nl.Problems[0].Message.substr(0, 12), "CRC mismatch");
  // A wrong CRC does not stop the reading: the zone and its own net are both filed.
  EXPECT_EQ(nl.Entries.size(), 2u);

  nl = ReadNodeListText(";A no check value here\r\nZone,1,NA,US,Z,1-1,9600\r\n");
  ASSERT_EQ(nl.Problems.size(), 1u);
  EXPECT_EQ(nl.Problems[0].Message, "the first line carries no CRC");

  for (const std::string& garbage : {std::string(), std::string("\x1A"), std::string(3000, '\0'),
                                     std::string("\xFF\xFE,,,,,,,\n\n\r\r\n")}) {
    nl = ReadNodeListText(garbage);
    EXPECT_TRUE(nl.Entries.empty());
    EXPECT_FALSE(nl.Crc.Valid());
  }
}

// Damaged lists: whatever the bytes, the reader files each address once and
// every entry points at the start of a line of the text it was given.
TEST(NodeListText, MutatedListsKeepTheInvariants) {
  const std::string demo = ReadFile(std::string(QV_SOURCE_DIR) + "/demo/NODELIST.001");
  const std::string diff = SharedList("NODEDIFF.003").substr(0, 4000);
  // The fixed seed makes each run produce the same damage, so a failing round can be repeated.
  std::mt19937 rng(1234);
  // Filled from a list rather than a string literal, the array gets no closing NUL; the '\0' in it
  // is a deliberate choice, and sizeof is exactly the number of characters.
  const char alphabet[] = {',', '\n', '\r', '\x1A', ';', '0', '9', 'Z', '_', '\0', '\xFF'};
  for (int round = 0; round < 300; ++round) {
    std::string text = demo;
    for (int edits = 1 + static_cast<int>(rng() % 8); edits > 0; --edits) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0:
          text[at] = alphabet[rng() % sizeof alphabet];
          break;
        case 1:
          text.erase(at, 1 + rng() % 40);
          break;
        default:
          text.insert(at, 1, alphabet[rng() % sizeof alphabet]);
          break;
      }
      // The next edit takes its position modulo the size, so the text must never become empty.
      if (text.empty()) text = ",";
    }
    const NodeListText nl = ReadNodeListText(text);
    std::set<std::string> seen;
    for (const auto& e : nl.Entries) {
      ASSERT_TRUE(seen.insert(Addr(e)).second) << Addr(e);
      ASSERT_LT(e.Offset, text.size());
      ASSERT_TRUE(e.Offset == 0 || text[e.Offset - 1] == '\n');
    }
    // Each problem must be counted exactly once, either as an error or as a warning.
    ASSERT_EQ(nl.Errors + nl.Warnings, nl.Problems.size());
    const NodeDiffResult r = ApplyNodeDiff(text, diff);  // never made for it
    ASSERT_FALSE(r.Ok);
  }
}

TEST(NodeDiff, CommandsAndFaults) {
  // Five lines with the header, which is what the line counts in the commands below are measured
  // against.
  const std::string old_list = WithHeader("L2\nL3\nL4\nL5\n");
  const std::string first = old_list.substr(0, old_list.find("\r\n"));
  // New list: header replaced, L3 deleted, X added after L4.
  const std::string new_body = "L2\r\nL4\r\nX\r\nL5\r\n";
  char crc[8];
  std::snprintf(crc, sizeof crc, "%05u", NodeListCrc16(new_body));
  const std::string new_header = ";A Next -- Day number 049 : " + std::string(crc);
  // A difference opens with the old list's first line, then walks through the old list: D1 drops
  // its header, A1 puts in the new one, C1 copies L2, D1 skips L3, C1 copies L4, A1 adds X and C1
  // copies L5. All five old lines are used up.
  const std::string good =
      first + "\r\nD1\r\nA1\r\n" + new_header + "\r\nC1\r\nD1\r\nC1\r\nA1\r\nX\r\nC1\r\n\x1A";

  NodeDiffResult r = ApplyNodeDiff(old_list, good);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Text, new_header + "\r\n" + new_body);
  EXPECT_TRUE(r.Crc.Valid());

  struct Bad {
    std::string diff;
    std::uint32_t line;
    const char* error_start;
  };
  const Bad bad[] = {
      {"", 0, "the difference file is empty"},
      {";A some other list\r\nC5\r\n", 1, "the difference file was not made"},
      {first + "\r\nC6\r\n", 2, "C6 runs past the end of the nodelist"},
      {first + "\r\nC2\r\nD4\r\n", 3, "D4 runs past"},
      {first + "\r\nC2\r\nA3\r\nx\r\n", 3, "A3 runs past the end of the difference file"},
      {first + "\r\nC2\r\nZ1\r\n", 3, "not an editing command"},
      {first + "\r\nC0\r\n", 2, "not an editing command"},
      {first + "\r\nC 1\r\n", 2, "not an editing command"},
      {first + "\r\nC4\r\n", 0, "the difference file leaves 1 lines"},
  };
  for (const auto& b : bad) {
    r = ApplyNodeDiff(old_list, b.diff);
    EXPECT_FALSE(r.Ok) << b.error_start;
    // A failed difference hands back no partly built list, even where earlier commands such as C2
    // had succeeded.
    EXPECT_TRUE(r.Text.empty());
    EXPECT_EQ(r.ErrorLine, b.line) << b.error_start;
    EXPECT_EQ(r.Error.substr(0, std::string(b.error_start).size()), b.error_start) << r.Error;
  }
}

}  // namespace
}  // namespace qv
