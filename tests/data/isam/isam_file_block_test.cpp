// Creating, opening and closing file blocks; data records and their free
// chain; the modification mark; the entry checks.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "testsupport/isam_test_support.h"

namespace qv {
namespace {

using test::GetS32;
using test::IsamTest;
using test::PutS32;

// Drives file blocks through the BT calls and checks the result in the raw bytes of the data and
// index files, which several tests also poke between a close and the next open. Slot 0 of the data
// file is the header: free-chain head, free count, record count, record length and key count at
// offsets 0 to 16, the modification mark at byte 20. Record n therefore starts at n times the
// record length. Outcomes arrive in the shared IsamOK and IsamError, which a later call can
// replace, so a check belongs right behind the call it judges.
class IsamFileBlockTest : public IsamTest {};

TEST_F(IsamFileBlockTest, FreshFileBlockIsByteExact) {
  Create(30, {{5, false}, {3, true}});
  std::vector<std::uint8_t> dat(30, 0);
  const std::uint8_t header[21] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0,
                                   0,    30,   0,    0,    0, 2, 0, 0, 0, 0};
  std::copy(std::begin(header), std::end(header), dat.begin());
  EXPECT_EQ(Bytes(kDat), dat);

  // An index page takes 6 bytes plus 62 items of KeyLen + 9 bytes: 6 + 62 * 14 = 874 for the
  // 5-byte key and 6 + 62 * 12 = 750 for the 3-byte key. With no keys added yet, each key has just
  // its information record, padded to one page.
  std::vector<std::uint8_t> ix(874 + 750, 0);
  // Little-endian: 0x6A, 0x03 at offset 12 is the page length 874. The same bytes serve for key 2,
  // whose page length and duplicates flag are patched below.
  const std::uint8_t info1[26] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x6A,
                                  0x03, 0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::copy(std::begin(info1), std::end(info1), ix.begin());
  std::copy(std::begin(info1), std::end(info1), ix.begin() + 874);
  ix[874 + 12] = 0xEE;  // 750
  ix[874 + 13] = 0x02;
  ix[874 + 20] = 1;  // duplicates
  EXPECT_EQ(Bytes(kIx), ix);
  EXPECT_FALSE(fs_.Exists(kDia));

  // Opening and closing without a change leaves both files as they were.
  Open();
  EXPECT_EQ(BTDatLen(fb_), 30);
  EXPECT_EQ(BTNrOfKeys(fb_), 2);
  Close();
  EXPECT_EQ(Bytes(kDat), dat);
  EXPECT_EQ(Bytes(kIx), ix);
  EXPECT_FALSE(fs_.Exists(kDia));
}

TEST_F(IsamFileBlockTest, FileBlockWithoutKeysHasNoIndexFile) {
  CreateOpen(21, {});
  EXPECT_FALSE(fs_.Exists(kIx));
  AddRecords(2);
  Close();
  // Two records give three slots, because the header fills slot 0.
  EXPECT_EQ(Bytes(kDat).size(), 3u * 21);
}

TEST_F(IsamFileBlockTest, BadDefinitionsAreRefusedAndTheOldFileBlockSurvives) {
  Create(40, {{10, false}});
  const auto before = Bytes(kDat);
  struct Case {
    std::int32_t reclen;
    std::vector<test::IsamKeyDef> keys;
    std::uint16_t code;
  };
  // One step beyond each limit: the header needs 21 bytes, so 20 is too short for a record; 100
  // keys are the most; key lengths run from 1 to 35. The bad length in the second case sits behind
  // a good one, so checking the first key alone would miss it.
  const Case cases[] = {
      {20, {{10, false}}, kIsamBadRecordLength},
      {40, std::vector<test::IsamKeyDef>(101, {10, false}), kIsamBadNumberOfKeys},
      {40, {{10, false}, {0, false}}, kIsamCreateKeyTooLong},
      {40, {{36, true}}, kIsamCreateKeyTooLong},
  };
  for (const Case& c : cases) {
    BTCreateFileBlock(kName, c.reclen, static_cast<int>(c.keys.size()), test::MakeIndDescr(c.keys));
    EXPECT_FALSE(IsamOK);
    EXPECT_EQ(IsamError, c.code);
    // The refusal has to come before the existing files are replaced, or a bad definition would
    // cost the user the old data.
    EXPECT_EQ(Bytes(kDat), before);
  }
}

TEST_F(IsamFileBlockTest, DamagedOrMissingFilesAreRefusedAtOpen) {
  Create(30, {{5, false}, {3, true}});
  const auto dat = Bytes(kDat);
  const auto ix = Bytes(kIx);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&, std::vector<std::uint8_t>&)> poke;
    std::uint16_t code;
  };
  // Offsets from 874 on lie in the information record of key 2. A page length of 751 fits no key
  // length, as 751 - 6 is not a multiple of 62, while 2796 = 6 + 62 * 45 is well formed but means
  // a 36-byte key. Root page 1 is out of range because the fresh index has no pages, and 880 bytes
  // end 6 bytes into the second information record.
  const Case cases[] = {
      {"mark set", [](auto& d, auto&) { d[20] = 1; }, kIsamFileDefect},
      {"101 keys", [](auto& d, auto&) { PutS32(d, 16, 101); }, kIsamTooManyKeysOrReadError},
      {"negative keys", [](auto& d, auto&) { PutS32(d, 16, -1); }, kIsamTooManyKeysOrReadError},
      {"short header", [](auto& d, auto&) { d.resize(12); }, kIsamTooManyKeysOrReadError},
      {"record length", [](auto& d, auto&) { PutS32(d, 12, 20); }, kIsamBadRecordLength},
      {"page length", [](auto&, auto& i) { PutS32(i, 874 + 12, 751); }, kIsamPageSizeIncompatible},
      {"key length 36", [](auto&, auto& i) { PutS32(i, 874 + 12, 2796); }, kIsamMaxKeyLenTooSmall},
      {"root beyond pages", [](auto&, auto& i) { PutS32(i, 16, 1); }, kIsamInconsistent},
      {"short index", [](auto&, auto& i) { i.resize(880); }, kIsamReadError},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case keep one case's damage out of the next.
    auto d = dat;
    auto i = ix;
    c.poke(d, i);
    SetBytes(kDat, d);
    SetBytes(kIx, i);
    BTOpenFileBlock(fb_, kName, false, false, false, false);
    EXPECT_FALSE(IsamOK) << c.what;
    EXPECT_EQ(IsamError, c.code) << c.what;
    EXPECT_EQ(fb_, nullptr);
    EXPECT_EQ(Bytes(kDat), d) << c.what;  // a refused file is not touched
  }
  // The good data file goes back first, so that the missing index is the sole defect. A missing
  // index counts as a damaged file block, a missing data file as one that is not there.
  SetBytes(kDat, dat);
  fs_.Delete(kIx);
  BTOpenFileBlock(fb_, kName, false, false, false, false);
  EXPECT_EQ(IsamError, kIsamFileDefect);
  fs_.Delete(kDat);
  BTOpenFileBlock(fb_, kName, false, false, false, false);
  EXPECT_EQ(IsamError, kIsamFileNotFound);
  EXPECT_EQ(BTIsamErrorClass(), 1);
}

TEST_F(IsamFileBlockTest, NetworkAndSaveModeNeedTheNetworkModule) {
  Create(30, {{5, false}});
  // Either flag alone must be enough for the refusal, and it must leave no dialog file behind.
  for (const auto& [save, net] : {std::pair{true, false}, std::pair{false, true}}) {
    BTOpenFileBlock(fb_, kName, false, false, save, net);
    EXPECT_EQ(IsamError, kIsamNetInitError);
    EXPECT_EQ(fb_, nullptr);
    EXPECT_FALSE(fs_.Exists(kDia));
  }
}

TEST_F(IsamFileBlockTest, DialogFileIsRemovedUnlessItHoldsAJournal) {
  Create(30, {{5, false}, {3, true}});
  // Raw, flag sets of a single station, flag sets of a network: all empty.
  std::vector<std::uint8_t> network(254, 0);
  // Bytes 1 and 2 hold 2000, the same value as 0xD0, 0x07 in the four-byte case; the journal below
  // has 1000 there.
  test::PutU16(network, 1, 2000);
  for (const auto& dia :
       {std::vector<std::uint8_t>{7}, std::vector<std::uint8_t>{0, 0xD0, 0x07, 0}, network}) {
    SetBytes(kDia, dia);
    Open();
    EXPECT_FALSE(fs_.Exists(kDia));
    Close();
  }
  // A journal with an information-record entry cannot be applied here: the
  // file block is refused and the journal stays for whoever can apply it.
  std::vector<std::uint8_t> journal(1 + 34, 0);
  test::PutU16(journal, 1, 1000);
  SetBytes(kDia, journal);
  BTOpenFileBlock(fb_, kName, false, false, false, false);
  EXPECT_EQ(IsamError, kIsamRepairFailed);
  EXPECT_EQ(Bytes(kDia), journal);
  // Opened read-only, the same journal gives a different code, since a repair would have to write.
  BTOpenFileBlock(fb_, kName, true, false, false, false);
  EXPECT_EQ(IsamError, kIsamNoRepairReadOnly);
}

TEST_F(IsamFileBlockTest, RecordsAndTheirFreeChain) {
  CreateOpen(24, {{5, false}});
  std::vector<std::uint8_t> rec(24);
  for (std::int32_t want = 1; want <= 3; ++want) {
    std::fill(rec.begin(), rec.end(), static_cast<std::uint8_t>(want));
    std::int32_t ref = 0;
    BTAddRec(fb_, ref, rec);
    ASSERT_TRUE(IsamOK);
    EXPECT_EQ(ref, want);
  }
  BTDeleteRec(fb_, 2);
  ASSERT_TRUE(IsamOK);
  // The refused call must leave the count alone: with 2 and 3 free out of three records, one is
  // still used.
  BTDeleteRec(fb_, 2);  // already free: would make a cycle
  EXPECT_EQ(IsamError, kIsamInconsistent);
  BTDeleteRec(fb_, 3);
  EXPECT_EQ(BTUsedRecs(fb_), 1);
  Close();
  auto dat = Bytes(kDat);
  EXPECT_EQ(GetS32(dat, 0), 3);        // FirstFree
  EXPECT_EQ(GetS32(dat, 4), 2);        // NumberFree
  EXPECT_EQ(GetS32(dat, 8), 3);        // NumRec
  EXPECT_EQ(GetS32(dat, 3 * 24), 2);   // slot 3 links to 2
  EXPECT_EQ(GetS32(dat, 2 * 24), -1);  // slot 2 ends the chain
  EXPECT_EQ(dat[2 * 24 + 4], 2);       // the rest of a deleted record is kept

  Open();
  // Freed slots are reused last in, first out: 3, then 2 through the link in slot 3. With the
  // chain empty, the third add extends the file to slot 4.
  std::int32_t ref = 0;
  BTAddRec(fb_, ref, rec);
  EXPECT_EQ(ref, 3);
  BTAddRec(fb_, ref, rec);
  EXPECT_EQ(ref, 2);
  BTAddRec(fb_, ref, rec);
  EXPECT_EQ(ref, 4);

  std::vector<std::uint8_t> got(24);
  BTGetRec(fb_, 1, got, false);
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(got, std::vector<std::uint8_t>(24, 1));
  BTGetRec(fb_, 9, got, false);
  EXPECT_EQ(IsamError, kIsamReadError);
  // Slot 0 is the header, so writing it as a record would destroy the file block. Record 5 is just
  // past the last one: a put replaces existing records and cannot append.
  BTPutRec(fb_, 0, rec, false);
  EXPECT_EQ(IsamError, kIsamRecordZero);
  BTPutRec(fb_, 5, rec, false);
  EXPECT_EQ(IsamError, kIsamRecordOutOfRange);
  Close();
  dat = Bytes(kDat);
  EXPECT_EQ(GetS32(dat, 8), 4);  // the header survived the refused writes
  EXPECT_EQ(dat.size(), 5u * 24);
}

TEST_F(IsamFileBlockTest, DamagedFreeChainIsNeverFollowed) {
  Create(24, {{5, false}});
  Open();
  AddRecords(2);
  Close();
  // Two records exist, so a free slot must be 1 or 2: 0 is the header, 3 lies past the end and -5
  // is no slot. The count of 1 makes the add turn to the chain. Opening lets this damage pass; the
  // add finds it.
  for (const std::int32_t first_free : {0, 3, -5}) {
    auto dat = Bytes(kDat);
    PutS32(dat, 0, first_free);
    PutS32(dat, 4, 1);
    SetBytes(kDat, dat);
    Open();
    std::int32_t ref = 0;
    BTAddRec(fb_, ref, std::vector<std::uint8_t>(24, 9));
    EXPECT_EQ(IsamError, kIsamInconsistent) << first_free;
    Close();
    // The add must not fall back to appending a record either, which would make the file 4 * 24
    // bytes long.
    EXPECT_EQ(Bytes(kDat).size(), 3u * 24) << first_free;
    EXPECT_EQ(GetS32(Bytes(kDat), 0), first_free);
  }
}

// A free chain that goes round in a circle under a count far beyond the
// slots there are: a delete's walk of the chain stops at the slots, not at
// the count (2^31 reads would hang the door).
TEST_F(IsamFileBlockTest, ACircularFreeChainWithAHugeCountEndsADeleteAtOnce) {
  Create(24, {{5, false}});
  Open();
  AddRecords(4);
  BTDeleteRec(fb_, 2);
  BTDeleteRec(fb_, 3);
  ASSERT_TRUE(IsamOK);
  Close();
  auto dat = Bytes(kDat);
  PutS32(dat, 0, 3);                                          // FirstFree
  PutS32(dat, 4, std::numeric_limits<std::int32_t>::max());  // NumberFree
  PutS32(dat, 2 * 24, 3);                                     // 2 -> 3
  PutS32(dat, 3 * 24, 2);                                     // 3 -> 2
  SetBytes(kDat, dat);
  Open();
  // Record 4 is not on the circle of 3 and 2, so the search for it among the free slots can end
  // neither by finding it nor by reaching -1.
  BTDeleteRec(fb_, 4);
  EXPECT_EQ(IsamError, kIsamInconsistent);
  Close();
  // Equal bytes also show that the refused delete left no modification mark behind.
  EXPECT_EQ(Bytes(kDat), dat);
}

TEST_F(IsamFileBlockTest, ModificationMarkIsSetAtTheFirstChangeAndClearedAtClose) {
  CreateOpen(24, {{5, false}});
  AddRecords(1);
  // Read while the block is still open: the mark must already be in the file, so that a run that
  // ends without a close is refused at the next open.
  EXPECT_EQ(Bytes(kDat)[20], 1);
  Add(1, "ABC", 1);
  EXPECT_EQ(Bytes(kDat)[20], 1);
  Close();
  EXPECT_EQ(Bytes(kDat)[20], 0);
}

TEST_F(IsamFileBlockTest, EntryChecks) {
  ExtendHandles(50);
  EXPECT_TRUE(IsamOK);
  BTSetVariableRecBuffer(512);
  EXPECT_TRUE(IsamOK);
  std::int32_t ref = 0;
  IsamResetEngine();
  BTSetVariableRecBuffer(512);
  EXPECT_EQ(IsamError, kIsamNotInitialized);
  // The engine check comes before the file block check: fb_ is not open here, yet the code is
  // kIsamNotInitialized.
  BTFindKey(fb_, 1, ref, "A");
  EXPECT_EQ(IsamError, kIsamNotInitialized);
  BTInitIsam(NoNet, 0x40000000, 0);
  BTInitIsam(NoNet, 0x40000000, 0);
  EXPECT_EQ(IsamError, kIsamAlreadyInitialized);

  CreateOpen(24, {{5, false}, {5, true}});
  IsamFileBlock bogus;
  BTFindKey(&bogus, 1, ref, "A");
  EXPECT_EQ(IsamError, kIsamInvalidFileBlock);
  BTFindKey(nullptr, 1, ref, "A");
  EXPECT_EQ(IsamError, kIsamInvalidFileBlock);
  // Two keys are defined, so 1 and 2 are valid and 3 is the first number above them.
  for (const int key : {0, 3, -1}) {
    BTAddKey(fb_, key, 1, "A");
    EXPECT_EQ(IsamError, kIsamInvalidKeyNumber) << key;
  }
  // The copy still points to the block after the close, and closing through it gives kIsamNotOpen,
  // unlike the unknown or null block above.
  IsamFileBlockPtr copy = fb_;
  Close();
  BTCloseFileBlock(copy);
  EXPECT_EQ(IsamError, kIsamNotOpen);

  BTOpenFileBlock(fb_, kName, true, false, false, false);
  ASSERT_TRUE(IsamOK);
  BTAddKey(fb_, 1, 1, "A");
  EXPECT_EQ(IsamError, kIsamReadOnly);
  EXPECT_EQ(BTIsamErrorClass(), 2);
  Close();
}

}  // namespace
}  // namespace qv
