// The on-disk layout of an ISAM file block: constants, the data-file header,
// the key information records, pages and the dialog-file sizes.
//
// Every byte described here is read and written by the other programs of the
// BBS. These values are embedded in files other programs write; never change
// them. This header does no I/O and holds no state.
//
// A file block is three files of one name:
//   <name>.DAT  fixed-length records; slot 0 is the header (IsamSmallInfoRec)
//   <name>.IX   blocks of BlockLen bytes, one page slot per key side by side;
//               block 0 holds the keys' information records (IsamInfoRec)
//   <name>.DIA  dialog file: workstation flag sets or the save-mode journal
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pstring.h"

namespace qv {

// Engine settings (fixed; the format depends on PageSize and MaxKeyLen).
inline constexpr int PageSize = 62;  // items per page
inline constexpr int Order = 31;     // PageSize div 2: the fewest items of a non-root page
inline constexpr int MaxKeyLen = 35;
inline constexpr int MaxHeight = 8;  // deepest index, and the fewest page buffers
inline constexpr int MaxNrOfKeys = 100;
inline constexpr int MaxNrOfWorkStations = 250;
inline constexpr std::int32_t IsamLockTimeOut = 768;  // ms
inline constexpr std::int32_t IsamFBLockTimeOutFactor = 4;
inline constexpr std::int32_t IsamDelayBetwLocks = 64;  // ms
inline constexpr bool SearchForSequentialDefault = true;
inline constexpr bool TestNetExistance = true;
inline constexpr int IsamPageBufferEntries = MaxHeight;  // the ring is exactly this big

inline constexpr std::string_view DatExtension = "DAT";
inline constexpr std::string_view IxExtension = "IX";
inline constexpr std::string_view DiaExtension = "DIA";
inline constexpr std::size_t IsamMaxFileNameLen = 64;

inline constexpr std::int32_t IsamMinRecLen = 21;  // a data slot must hold the header
inline constexpr std::int32_t IsamNoLink = -1;     // end of a free chain

// Dialog-file words.
inline constexpr std::uint16_t IsamDiaFlagSetMark = 2000;  // at offset 1: flag sets / end of journal
inline constexpr std::uint16_t IsamJournalInfoRec = 1000;  // journal entry: information record

// A key string: one length byte and up to MaxKeyLen characters.
using IsamKeyStr = PString<MaxKeyLen>;

#pragma pack(push, 1)

// Data file, slot 0 (the rest of the slot is zero).
//   off size field
//     0    4 FirstFree    first deleted record, -1 when none
//     4    4 NumberFree   records in the free chain
//     8    4 NumRec       highest reference ever allocated
//    12    4 LenRec       record length (>= 21)
//    16    4 NrOfKeys     0..100
//    20    1 Mark         modification mark: 1 while changes are buffered
struct IsamSmallInfoRec {
  std::int32_t FirstFree;
  std::int32_t NumberFree;
  std::int32_t NumRec;
  std::int32_t LenRec;
  std::int32_t NrOfKeys;
  std::uint8_t Mark;
};
static_assert(sizeof(IsamSmallInfoRec) == 21);
static_assert(offsetof(IsamSmallInfoRec, FirstFree) == 0);
static_assert(offsetof(IsamSmallInfoRec, NumberFree) == 4);
static_assert(offsetof(IsamSmallInfoRec, NumRec) == 8);
static_assert(offsetof(IsamSmallInfoRec, LenRec) == 12);
static_assert(offsetof(IsamSmallInfoRec, NrOfKeys) == 16);
static_assert(offsetof(IsamSmallInfoRec, Mark) == 20);
inline constexpr std::size_t IsamMarkOffset = offsetof(IsamSmallInfoRec, Mark);

// Index file, block 0 at BlockOfs(k): the information record of key k.
//   off size field
//     0    4 FirstFree    first free page of this key, -1 when none
//     4    4 NumberFree   free pages of this key
//     8    4 NumRec       highest page number allocated for this key
//    12    4 LenRec       PageLen of this key: 62 * KeyLen + 564
//    16    4 RootRef      root page, 0 when the index is empty
//    20    1 ADK          duplicate keys allowed
//    21    1 DummyFill    writers put 0, readers ignore it
//    22    4 KeysUsed     entries in this index
struct IsamInfoRec {
  std::int32_t FirstFree;
  std::int32_t NumberFree;
  std::int32_t NumRec;
  std::int32_t LenRec;
  std::int32_t RootRef;
  std::uint8_t ADK;
  std::uint8_t DummyFill;
  std::int32_t KeysUsed;
};
static_assert(sizeof(IsamInfoRec) == 26);
static_assert(offsetof(IsamInfoRec, FirstFree) == 0);
static_assert(offsetof(IsamInfoRec, NumberFree) == 4);
static_assert(offsetof(IsamInfoRec, NumRec) == 8);
static_assert(offsetof(IsamInfoRec, LenRec) == 12);
static_assert(offsetof(IsamInfoRec, RootRef) == 16);
static_assert(offsetof(IsamInfoRec, ADK) == 20);
static_assert(offsetof(IsamInfoRec, DummyFill) == 21);
static_assert(offsetof(IsamInfoRec, KeysUsed) == 22);

// One item of a page in memory (unpacked: always a full key string).
//   off size field
//     0    4 DataRef      data record the key belongs to
//     4    4 PageRef      page of the keys between this item and the next; 0 in a leaf
//     8   36 KeyStr       length byte and MaxKeyLen characters
// Packed on disk an item is KeyLen + 9 bytes: the same fields with only
// 1 + KeyLen bytes of KeyStr.
struct IsamItem {
  std::int32_t DataRef;
  std::int32_t PageRef;
  IsamKeyStr KeyStr;
};
static_assert(sizeof(IsamItem) == 44);
static_assert(offsetof(IsamItem, DataRef) == 0);
static_assert(offsetof(IsamItem, PageRef) == 4);
static_assert(offsetof(IsamItem, KeyStr) == 8);
inline constexpr std::size_t IsamItemHeaderLen = offsetof(IsamItem, KeyStr);

// A page in memory. On disk the header is the same and the items follow
// packed; with KeyLen 35 both layouts coincide.
//   off size field
//     0    2 ItemsOnPage  1..62
//     2    4 BckwPageRef  page of the keys below item 1; 0 in a leaf
//     6 62*44 ItemArray   items 1..ItemsOnPage (ItemArray[0] is item 1)
struct IsamPage {
  std::uint16_t ItemsOnPage;
  std::int32_t BckwPageRef;
  IsamItem ItemArray[PageSize];

  // Item i, counted from 1 as the B-tree rules count them.
  IsamItem& Item(int i) { return ItemArray[i - 1]; }
  const IsamItem& Item(int i) const { return ItemArray[i - 1]; }
  // The child left of item i+1: BckwPageRef for i = 0, else item i's PageRef.
  std::int32_t Child(int i) const { return i == 0 ? BckwPageRef : ItemArray[i - 1].PageRef; }
  void SetChild(int i, std::int32_t page) {
    if (i == 0) {
      BckwPageRef = page;
    } else {
      ItemArray[i - 1].PageRef = page;
    }
  }
  bool IsLeaf() const { return BckwPageRef == 0; }
};
static_assert(sizeof(IsamPage) == 6 + PageSize * 44);
static_assert(offsetof(IsamPage, ItemsOnPage) == 0);
static_assert(offsetof(IsamPage, BckwPageRef) == 2);
static_assert(offsetof(IsamPage, ItemArray) == 6);
inline constexpr std::size_t IsamPageHeaderLen = offsetof(IsamPage, ItemArray);

// Key definitions for creating a file block: one pair per key.
//   off size field
//   2k-2   1 KeyL         key length 1..35 of key k
//   2k-1   1 AllowDupK    duplicates allowed
struct IsamIndDescrEntry {
  std::uint8_t KeyL;
  bool AllowDupK;
};
struct IsamIndDescr {
  IsamIndDescrEntry Key[MaxNrOfKeys];  // Key[0] describes key 1
};
static_assert(sizeof(IsamIndDescr) == 200);

#pragma pack(pop)

// Size of a packed item and of a key's page slot.
constexpr std::int32_t IsamPackedItemLen(int KeyLen) { return KeyLen + 9; }
constexpr std::int32_t IsamPageLen(int KeyLen) { return PageSize * KeyLen + 564; }
static_assert(IsamPageLen(MaxKeyLen) == static_cast<std::int32_t>(sizeof(IsamPage)));

// Recovers KeyLen from a stored page length (CalcKeyL). Returns the key
// length, or 0 when the length fits no page (error 10120) and -1 when it
// describes a key length outside 1..35 (error 10121).
constexpr int IsamKeyLenFromPageLen(std::int32_t LenRec) {
  const std::int64_t CalcKeyL = (static_cast<std::int64_t>(LenRec) * 10000 - 60000) / 62 - 90000;
  if (CalcKeyL % 10000 != 0) return 0;
  const std::int64_t key_len = CalcKeyL / 10000;
  if (key_len < 1 || key_len > MaxKeyLen) return -1;
  return static_cast<int>(key_len);
}
static_assert(IsamKeyLenFromPageLen(2424) == 30);
static_assert(IsamKeyLenFromPageLen(2425) == 0);
static_assert(IsamKeyLenFromPageLen(502) == -1);

// Dialog file: one flag-set slot per workstation plus slot 0.
constexpr std::int32_t IsamSetLen(int NrOfKeys) { return (NrOfKeys + 1) / 8 + 1; }
constexpr std::int32_t IsamDiaFileLen(int NrOfKeys, int NrOfWS) {
  return IsamSetLen(NrOfKeys) * (NrOfWS + 1) + 3;
}
static_assert(IsamDiaFileLen(6, MaxNrOfWorkStations) == 254);

// Workstation w holds this one byte of the dialog file while it has the file
// block open.
constexpr std::int64_t IsamWorkStationLockOffset(int w) { return 2147483647LL - w; }

}  // namespace qv
