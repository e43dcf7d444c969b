// qvtool isam: create, run a script, dump and check, on real files.
#include "isam_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "testsupport/temp_dir.h"

namespace qv::tool {
namespace {

class IsamToolTest : public ::testing::Test {
 protected:
  void SetUp() override { IsamResetEngine(); }
  void TearDown() override { IsamResetEngine(); }
  std::string Run(const std::string& script, int expected_rc, bool net = false) {
    std::istringstream in(script);
    std::ostringstream out;
    EXPECT_EQ(isam::RunScript(name_, net ? MsNet : NoNet, false, in, out), expected_rc) << out.str();
    return out.str();
  }
  std::string Check(int expected_rc) {
    std::ostringstream out;
    EXPECT_EQ(isam::Check(name_, out), expected_rc) << out.str();
    return out.str();
  }

  test::TempDir dir_;
  std::string name_ = (dir_ / "USERS").string();
};

TEST_F(IsamToolTest, CreateRunDumpAndCheck) {
  std::ostringstream err;
  ASSERT_EQ(isam::Create({name_, "--reclen", "24", "--key", "5", "--key", "3:dup"}, err), 0) << err.str();
  EXPECT_EQ(Check(0), name_ + ": consistent, entries 0 0\n");

  const std::string out =
      Run("# records first, so that every reference is live\n"
          "addrec 01\n"
          "addrec 02\n"
          "add 1 414243 1\n"
          "add 1 414243 2\n"
          "add 2 58 2\n"
          "add 2 58 1\n"
          "find 1 414243\n"
          "find 2 58\n"
          "search 1 41\n"
          "next 1\n"
          "clear 2\n"
          "next 2\n"
          "next 2\n"
          "used 2\n"
          "del 2 58 2\n"
          "get 2\n"
          "put 0 FF\n"
          "lock\n"
          "unlock\n"
          "add 1 4142434445FF 1\n"
          "bogus 1\n",
          2);
  EXPECT_EQ(out,
            "addrec 01: IsamOK ref 1\n"
            "addrec 02: IsamOK ref 2\n"
            "add 1 414243 1: IsamOK\n"
            "add 1 414243 2: IsamError 10230 Cannot add duplicate key\n"
            "add 2 58 2: IsamOK\n"
            "add 2 58 1: IsamOK\n"
            "find 1 414243: IsamOK ref 1\n"
            "find 2 58: IsamOK ref 1\n"
            "search 1 41: IsamOK key 414243 ref 1\n"
            "next 1: IsamError 10250 No larger key found\n"
            "clear 2: IsamOK\n"
            "next 2: IsamOK key 58 ref 1\n"
            "next 2: IsamOK key 58 ref 2\n"
            "used 2: IsamOK 2\n"
            "del 2 58 2: IsamOK\n"
            "get 2: IsamOK data 020000000000000000000000000000000000000000000000\n"
            "put 0 FF: IsamError 10130 Record 0 must not be accessed\n"
            "lock: IsamOK\n"
            "unlock: IsamOK\n"
            "add 1 4142434445FF 1: IsamError 10125 Key too long\n"
            "bogus 1: not understood\n"
            "close: IsamOK\n");

  std::ostringstream dump;
  EXPECT_EQ(isam::Dump(name_, std::nullopt, dump), 0);
  EXPECT_EQ(dump.str(), "1 414243 1\n2 58 1\n");
  std::ostringstream dump2;
  EXPECT_EQ(isam::Dump(name_, 3, dump2), 2);
  EXPECT_EQ(Check(0), name_ + ": consistent, entries 1 1\n");
}

TEST_F(IsamToolTest, CheckReportsProblemsAndUnreadableFiles) {
  EXPECT_EQ(Check(2), name_ + ".DAT: cannot be opened (" + name_ + ".DAT: No such file or directory)\n" +
                          name_ + ": cannot be read\n");
  std::ostringstream err;
  ASSERT_EQ(isam::Create({name_, "--reclen", "21", "--key", "4"}, err), 0);
  Run("addrec 00\nadd 1 41 1\nadd 1 42 7\n", 0);  // 7 is not a record
  auto dat = test::ReadBytes(name_ + ".DAT");
  dat[20] = 1;  // as if a writer had not finished
  test::WriteBytes(name_ + ".DAT", dat);
  EXPECT_EQ(Check(1),
            "data header: modification mark is set (the file block was not closed)\n"
            "key 1 page 1 item 2: DataRef 7 outside 1..1\n" +
                name_ + ": 2 problems\n");
}

// A save-mode writer that died leaves its journal in the dialog file: the
// check says that it waits to be applied, who applies it, and what the file
// block is after that repair.
TEST_F(IsamToolTest, CheckSaysAJournalIsWaitingAndWhatTheRepairLeaves) {
  std::ostringstream err;
  ASSERT_EQ(isam::Create({name_, "--reclen", "21", "--key", "4"}, err), 0);
  Run("addrec 00\n", 0);
  const auto ix = test::ReadBytes(name_ + ".IX");
  Run("add 1 41 1\nadd 1 42 1\n", 0);
  // The journal of the two adds' operation: key 1's record from before.
  std::vector<unsigned char> dia(1 + 34, 0);  // byte 0, then one entry
  dia[1] = 0xE8, dia[2] = 0x03;               // type 1000
  dia[3] = 1;                                 // key 1
  std::copy(ix.begin(), ix.begin() + 26, dia.begin() + 5);
  std::fill(dia.begin() + 31, dia.end(), 0xFF);
  dia[31] = 0xFE;  // SFF -2: no free slot taken
  test::WriteBytes(name_ + ".DIA", dia);
  const auto ix_now = test::ReadBytes(name_ + ".IX");
  const auto dat_now = test::ReadBytes(name_ + ".DAT");
  EXPECT_EQ(
      Check(1),
      "dialog file holds a save-mode journal of 1 entries waiting to be applied (a writer did not finish)\n" +
          name_ +
          ": the next opener, or under a network the next reader, repairs the file block from the "
          "journal first; after that repair: consistent, entries 0\n" +
          name_ + ": 1 problems\n");
  // The check only reads: the repair it describes was tried on copies.
  EXPECT_EQ(test::ReadBytes(name_ + ".DIA"), dia);
  EXPECT_EQ(test::ReadBytes(name_ + ".IX"), ix_now);
  EXPECT_EQ(test::ReadBytes(name_ + ".DAT"), dat_now);
}

// Slots on no free chain that no index references: one holding a link
// looks like a deleted record lost from the chain and is always noted; a
// live record in no index only when asked (--slots). Neither is a problem
// the format can prove.
TEST_F(IsamToolTest, CheckNotesSlotsOnNoChainAndRecordsInNoIndex) {
  std::ostringstream err;
  ASSERT_EQ(isam::Create({name_, "--reclen", "21", "--key", "4"}, err), 0);
  // 1 and 3 indexed; 2 live in no index; 4 and 5 hold links (-1, and 1) but
  // no chain reaches them; 6 links to itself, which no deleted slot does.
  Run("addrec 00\naddrec 00\naddrec 00\naddrec FFFFFFFF\naddrec 01\naddrec 06\n"
      "add 1 41 1\nadd 1 43 3\n",
      0);
  const IsamCheckReport r = IsamCheckFileBlock(name_);
  EXPECT_TRUE(r.consistent());
  EXPECT_EQ(r.slots_on_no_chain, 2);
  EXPECT_EQ(r.first_slot_on_no_chain, 4);
  EXPECT_EQ(r.records_in_no_index, 2);
  EXPECT_EQ(r.first_record_in_no_index, 2);
  const std::string lost =
      "note: 2 data slots are on no free chain and in no index though they hold a free-chain link (deleted "
      "records lost from the chain?), the first: 4\n";
  const std::string summary = name_ + ": consistent, entries 2\n";
  EXPECT_EQ(Check(0), lost + summary);
  std::ostringstream out;
  EXPECT_EQ(isam::Check(name_, out, true), 0);
  EXPECT_EQ(out.str(), lost + "note: 2 records are in no index, the first: 2\n" + summary);
}

TEST_F(IsamToolTest, RefusalsExitWith2) {
  std::ostringstream err;
  EXPECT_EQ(isam::Create({name_, "--reclen", "20"}, err), 2);
  EXPECT_EQ(isam::Create({name_, "--reclen", "30", "--key", "36"}, err), 2);
  EXPECT_EQ(isam::Create({name_, "--reclen", "30", "--key", "5:uniq"}, err), 2);
}

}  // namespace
}  // namespace qv::tool
