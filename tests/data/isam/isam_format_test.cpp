// The fixed parts of the file-block format: names, page sizes, key order,
// page packing, error texts, classes and the DOS error mapping.
#include "data/isam/isam_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/isam/isam_errors.h"
#include "data/isam/isam_keys.h"
#include "data/isam/isam_names.h"
#include "data/isam/isam_page_codec.h"
#include "platform/file_system.h"

namespace qv {
namespace {

// Blanks are dropped anywhere in the name, and an extension is cut only when its dot comes after
// the last path separator, so C:\BBS.1\USERS keeps its directory. A semicolon gives the index file
// a name of its own, the DIA name follows the data part, and a third part is ignored.
TEST(IsamNames, SplitAndForcedExtensions) {
  struct Case {
    const char* name;
    const char* dat;
    const char* ix;
    const char* dia;
  };
  const Case cases[] = {
      {"C:\\BBS\\ALLUSERS", "C:\\BBS\\ALLUSERS.DAT", "C:\\BBS\\ALLUSERS.IX", "C:\\BBS\\ALLUSERS.DIA"},
      {" C:\\B B S\\ALL USERS ", "C:\\BBS\\ALLUSERS.DAT", "C:\\BBS\\ALLUSERS.IX", "C:\\BBS\\ALLUSERS.DIA"},
      {"DATA.OLD", "DATA.DAT", "DATA.IX", "DATA.DIA"},
      {"C:\\BBS.1\\USERS", "C:\\BBS.1\\USERS.DAT", "C:\\BBS.1\\USERS.IX", "C:\\BBS.1\\USERS.DIA"},
      {"/tmp/qvtest.ab12/USERS", "/tmp/qvtest.ab12/USERS.DAT", "/tmp/qvtest.ab12/USERS.IX",
       "/tmp/qvtest.ab12/USERS.DIA"},
      {"A;B", "A.DAT", "B.IX", "A.DIA"},
      {"A.X;D:\\IDX\\B.Y;IGNORED", "A.DAT", "D:\\IDX\\B.IX", "A.DIA"},
  };
  for (const Case& c : cases) {
    const auto n = IsamSplitFileNames(c.name);
    // The lines below dereference n, so a refused name has to end the test here.
    ASSERT_TRUE(n) << c.name;
    EXPECT_EQ(n->DatName, c.dat) << c.name;
    EXPECT_EQ(n->IxName, c.ix) << c.name;
    EXPECT_EQ(n->DiaName, c.dia) << c.name;
  }
}

TEST(IsamNames, NameLongerThan64IsRefusedNotCut) {
  const std::string base(60, 'A');  // 60 + ".DAT" = 64 fits
  EXPECT_TRUE(IsamSplitFileNames(base));
  // 61 characters + ".DAT" = 65. The index name would still fit at 61 + 3 = 64, so one name that
  // is too long refuses the whole set.
  EXPECT_FALSE(IsamSplitFileNames(base + "B"));
}

TEST(IsamFormat, PageLengthsOfTheUserDatabase) {
  const int key_lens[] = {30, 35, 3, 25, 5, 25};
  // Each length is 6 + 62 * (KeyLen + 9): a 6-byte head, then 62 items of DataRef, PageRef, length
  // byte and key. For KeyLen 30 that is 6 + 62 * 39 = 2424.
  const std::int32_t page_lens[] = {2424, 2734, 750, 2114, 874, 2114};
  std::int32_t block_len = 0;
  std::int32_t key3_ofs = 0;
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(IsamPageLen(key_lens[k]), page_lens[k]);
    EXPECT_EQ(IsamKeyLenFromPageLen(page_lens[k]), key_lens[k]);
    // Taken before this key's own page is added, so it is where the third key's page starts within
    // the block: 2424 + 2734 = 5158.
    if (k == 2) key3_ofs = block_len;
    block_len += page_lens[k];
  }
  EXPECT_EQ(block_len, 11010);
  EXPECT_EQ(key3_ofs, 5158);
}

TEST(IsamFormat, KeyLengthRecoveryRefusesOtherPageLengths) {
  struct Case {
    std::int32_t len_rec;
    int expected;  // key length, 0 = 10120, -1 = 10121
  };
  // The length less 564 must divide by 62, or the result is 0: 627 leaves 63, which does not. A
  // quotient outside the accepted key lengths gives -1: 2796 gives 36, 564 gives 0 and 502 gives
  // -1.
  const Case cases[] = {{626, 1}, {2734, 35}, {2796, -1}, {564, -1},      {502, -1},
                        {627, 0}, {0, 0},     {-1, 0},    {2147483647, 0}};
  for (const Case& c : cases) EXPECT_EQ(IsamKeyLenFromPageLen(c.len_rec), c.expected) << c.len_rec;
}

TEST(IsamKeys, Order) {
  struct Case {
    const char* k1;
    std::int32_t r1;
    const char* k2;
    std::int32_t r2;
    bool dup;
    int sign;
  };
  // Bytes decide first and a prefix sorts before the longer key, so "B" is above "ABC" despite its
  // length. The record numbers break a tie only when dup is set: ABC with 9 and 1 is equal without
  // it, while 7 against 3 is larger with it.
  const Case cases[] = {
      {"AB", 0, "ABC", 0, false, -1},   {"B", 0, "ABC", 0, false, 1},  {"ABC", 9, "ABC", 1, false, 0},
      {"ABC", 7, "ABC", 3, true, 1},    {"ABC", 3, "ABC", 3, true, 0}, {"", 0, "A", 0, false, -1},
      {"\x80", 0, "\x7f", 0, false, 1},  // unsigned bytes
      {"A", 0, "A", 1, true, -1},        // (key, 0) before every entry of that key
  };
  for (const Case& c : cases) {
    const int got = IsamCompKeys(c.k1, c.r1, c.k2, c.r2, c.dup);
    // The result is reduced to -1, 0 or 1 first, because the test fixes the sign of the comparison
    // and not its size.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.k1 << " " << c.k2;
  }
}

// An item takes 4 + 4 + 1 + 5 = 14 bytes, so ten items and the 6-byte head make 146. The packed
// length covers the items in use, not the full slot of 874 bytes.
TEST(IsamPageCodec, TenItemsOfAFiveByteKeyPackInto146Bytes) {
  IsamPage page{};
  page.ItemsOnPage = 10;
  page.BckwPageRef = 0;
  // Items count from 1 in the page but lie from offset 6 in the slot, so item i starts at 6 + (i -
  // 1) * 14.
  for (int i = 1; i <= 10; ++i) {
    page.Item(i).DataRef = 100 + i;
    page.Item(i).PageRef = 0;
    page.Item(i).KeyStr.assign(std::string(1, static_cast<char>('A' + i)) + "xyz");
  }
  // The filler differs from zero so that a write past byte 145 would show.
  std::vector<std::uint8_t> slot(IsamPageLen(5), 0xEE);
  ASSERT_EQ(IsamPackPage(page, 5, slot), 146u);
  // Item 3 at 6 + 2 * 14: DataRef, PageRef, length 4, "Dxyz", one byte past the length.
  const std::uint8_t item3[] = {103, 0, 0, 0, 0, 0, 0, 0, 4, 'D', 'x', 'y', 'z', 0};
  EXPECT_EQ(std::memcmp(slot.data() + 6 + 2 * 14, item3, sizeof item3), 0);
  EXPECT_EQ(slot[146], 0xEE);  // the rest of the slot is left alone

  IsamPage back{};
  // An upper page limit of 0 is enough here: all the page references are 0, as in a leaf. A null
  // result means the page was accepted; otherwise a pointer comes back.
  ASSERT_EQ(IsamUnpackPage(slot, 5, 0, back), nullptr);
  EXPECT_EQ(back.ItemsOnPage, 10);
  EXPECT_EQ(std::int32_t{back.Item(10).DataRef}, 110);  // packed: compared by value
  EXPECT_EQ(back.Item(10).KeyStr.str(), "Kxyz");
}

TEST(IsamPageCodec, DamagedPagesAreRefused) {
  // A good inner page of a 3-byte key: 2 items, children 1, 2 and 3.
  std::vector<std::uint8_t> good(IsamPageLen(3), 0);
  const std::uint16_t n = 2;
  const std::int32_t bckw = 1;
  std::memcpy(good.data(), &n, 2);
  std::memcpy(good.data() + 2, &bckw, 4);
  // Child 1 sits in the head as BckwPageRef, and the two items add children 2 and 3. An item here
  // is 9 + 3 = 12 bytes, with PageRef at 4 and the key length at 8.
  for (int i = 0; i < 2; ++i) {
    std::uint8_t* it = good.data() + 6 + i * 12;
    const std::int32_t child = 2 + i;
    std::memcpy(it + 4, &child, 4);
    it[8] = 3;
  }
  IsamPage page{};
  // The untouched page must pass with 5 as the highest page number, or the refusals below would
  // prove nothing.
  ASSERT_EQ(IsamUnpackPage(good, 3, 5, page), nullptr);

  struct Poke {
    std::size_t at;
    std::uint8_t value;
  };
  // Numbers are stored low byte first, so offset 0 changes the count from 2 to 63, and the fourth
  // byte of the second item's PageRef holds its sign.
  const Poke pokes[] = {
      {0, 0},                  // no items
      {0, 63},                 // more than 62
      {6 + 8, 4},              // key longer than KeyLen
      {6 + 4, 9},              // child beyond NumRec
      {6 + 12 + 4 + 3, 0x80},  // negative child
      {6 + 4, 0},              // a leaf reference in an inner page
  };
  for (const Poke& p : pokes) {
    // A fresh copy for each poke keeps that one byte the sole reason for the refusal.
    auto bad = good;
    bad[p.at] = p.value;
    EXPECT_NE(IsamUnpackPage(bad, 3, 5, page), nullptr) << p.at;
  }
  EXPECT_NE(IsamUnpackPage(std::span(good.data(), 10), 3, 5, page), nullptr);  // short slot
}

TEST(IsamErrors, TextsAndClasses) {
  struct Case {
    std::uint16_t code;
    const char* text;
    int cls;
  };
  // Codes 9500 to 9899 carry a DOS error as code - 9500, so 9899 reads <399>. A code without a
  // text of its own still has a class: 10299 gives an empty text and class 1.
  const Case cases[] = {
      {0, "", 0},
      {9500, "DOS error code <0>", 4},
      {9505, "DOS error code <5>", 4},
      {9899, "DOS error code <399>", 4},
      {9900, "Invalid path name", 2},
      {9903, "File not found", 1},
      {10003, "Serious I/O error occurred while in save mode", 3},
      {10010, "File defect, that can be corrected by rebuild", 4},
      {10055, "Key too long", 4},
      {10125, "Key too long", 4},
      {10135, "Record 0 must not be accessed", 4},
      {10170, "Consistency of Fileblock endangered", 4},
      {10200, "No matching key found", 1},
      {10250, "No larger key found", 1},
      {10299, "", 1},
      {10306, "Too many Fileblock accesses", 2},
      {10323, "Close of Fileblock not possible because of a non-removeable lock", 4},
      {10341, "Fileblock unlock attempt failed", 4},
      {10399, "A lock prevents the operation", 2},
      {10410, "Data file not found", 1},
      {10465, "Data and save file exist simultaneously", 4},
      {10466, "", 4},
      {9907, "", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsamErrorMessage(c.code), c.text) << c.code;
    EXPECT_EQ(IsamErrorClassOf(c.code), c.cls) << c.code;
  }
}

TEST(IsamErrors, DosErrorsMapByOperation) {
  using namespace platform;
  struct Case {
    int dos;
    IsamDosOp op;
    std::uint16_t code;
  };
  // The same DOS error can mean different things by operation: a missing file is 9903 on open or
  // delete but 10140 on read. 10140 also stands for access denied on open and a lock violation on
  // read.
  const Case cases[] = {
      {kDosFileNotFound, IsamDosOp::kOpen, 9903},       {kDosFileNotFound, IsamDosOp::kDelete, 9903},
      {kDosFileNotFound, IsamDosOp::kRead, 10140},      {kDosPathNotFound, IsamDosOp::kCreate, 9900},
      {kDosPathNotFound, IsamDosOp::kSeek, 10140},      {kDosTooManyOpenFiles, IsamDosOp::kOpen, 9901},
      {kDosTooManyOpenFiles, IsamDosOp::kCreate, 9901}, {kDosInvalidHandle, IsamDosOp::kWrite, 9904},
      {kDosInvalidHandle, IsamDosOp::kOpen, 10140},     {kDosInvalidAccess, IsamDosOp::kOpen, 9908},
      {kDosDriveNotReady, IsamDosOp::kRead, 10110},     {kDosAccessDenied, IsamDosOp::kOpen, 10140},
      {kDosLockViolation, IsamDosOp::kRead, 10140},     {kDosDiskFull, IsamDosOp::kWrite, 10075},
  };
  for (const Case& c : cases) EXPECT_EQ(IsamCodeForDosError(c.dos, c.op), c.code) << c.dos;
}

}  // namespace
}  // namespace qv
