// The records of NODEINFO.DAT: record 0 is the system record TMasterInfo,
// record n (1..) the state of node n, TNodeInfo. Both are 241 bytes, so the
// file is an array of equal records.
//
// The layouts are shared live by every node and the BBS; never change them.
// A buffer of zeros is a valid node record: status nsDown, no flags, empty
// strings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"
#include "records/qvtype_basic.h"

namespace qv {

// TNodeInfo.nFlags bits.
inline constexpr std::int32_t niLptr = 1;
inline constexpr std::int32_t niPage = 2;
inline constexpr std::int32_t niBell = 4;
inline constexpr std::int32_t niKybd = 8;
inline constexpr std::int32_t niLocalNext = 16;
inline constexpr std::int32_t niScreenWrite = 32;
inline constexpr std::int32_t niEventNext = 64;
inline constexpr std::int32_t niBringDown = 128;
inline constexpr std::int32_t niKillCaller = 256;
inline constexpr std::int32_t niPagingSysop = 512;
inline constexpr std::int32_t niOnLocally = 1024;
inline constexpr std::int32_t niMNPConnect = 2048;
inline constexpr std::int32_t niSysopNext = 4096;
inline constexpr std::int32_t niUseVgaMode = 8192;
inline constexpr std::int32_t niCapture = 16384;
inline constexpr std::int32_t niStayDown = 32768;

// The size every NODEINFO.DAT record has.
inline constexpr std::size_t kNodeInfoRecSize = 241;

#pragma pack(push, 1)

// TNodeInfo: one node's state, 241 bytes.
//   off size field
//     0   11 Security       string, max 10: security profile in force
//    11    1 NodeStatus     TNodeStatus
//    12    1 UserStatus     TUserStatus
//    13    1 SysWindow      TSysWindow
//    14   26 CallersName    string, max 25
//    40   31 From           string, max 30
//    71   51 PrevCaller     string, max 50 ("Initialized" in a new record)
//   122    4 UserID
//   126    4 BaudRate       connect speed
//   130    6 TimeCalled     DateTimeRec
//   136    6 PrevLogOff     DateTimeRec
//   142    6 TimeOff        DateTimeRec: when the caller's time runs out
//   148    2 RequestNode    s16: node-to-node page requests
//   150    4 CallerNumber
//   154    4 nFlags         ni... bits
//   158    4 QuoteIndex
//   162    4 LowestBaud
//   166   21 CurStatus      string, max 20
//   187    4 NumberOfCalls
//   191    4 LockConf1      -1 in a new record
//   195    4 LockConf2      -1 in a new record
//   199   42 Reserved
struct TNodeInfo {
  PString<10> Security;
  TNodeStatus NodeStatus{};
  TUserStatus UserStatus{};
  TSysWindow SysWindow{};
  PString<25> CallersName;
  PString<30> From;
  PString<50> PrevCaller;
  std::int32_t UserID{};
  std::int32_t BaudRate{};
  DateTimeRec TimeCalled;
  DateTimeRec PrevLogOff;
  DateTimeRec TimeOff;
  std::int16_t RequestNode{};
  std::int32_t CallerNumber{};
  std::int32_t nFlags{};
  std::int32_t QuoteIndex{};
  std::int32_t LowestBaud{};
  PString<20> CurStatus;
  std::int32_t NumberOfCalls{};
  std::int32_t LockConf1{};
  std::int32_t LockConf2{};
  std::uint8_t Reserved[42]{};
};

// TMasterInfo: system-wide counters, record 0 of NODEINFO.DAT, 241 bytes.
//   off size field
//     0    6 VersionId      string, max 5 ("4.00" in a new file)
//     6   32 ActiveNodes    bit set: node n is bit n mod 8 of byte n div 8
//    38    4 TotalCalls
//    42    4 TotalUsers
//    46    4 TotalFiles
//    50    4 TotalMessages
//    54    2 TempCalls
//    56    2 TempMsgs
//    58    2 TempDownloads
//    60    2 TempUploads
//    62    8 ReservedWords
//    70    6 TempReset      DateTimeRec: creation of a new file
//    76    4 HighestUserId
//    80    1 ChatCount
//    81  160 Reserved
struct TMasterInfo {
  PString<5> VersionId;
  std::uint8_t ActiveNodes[32]{};
  std::int32_t TotalCalls{};
  std::int32_t TotalUsers{};
  std::int32_t TotalFiles{};
  std::int32_t TotalMessages{};
  std::uint16_t TempCalls{};
  std::uint16_t TempMsgs{};
  std::uint16_t TempDownloads{};
  std::uint16_t TempUploads{};
  std::uint8_t ReservedWords[8]{};
  DateTimeRec TempReset;
  std::int32_t HighestUserId{};
  std::uint8_t ChatCount{};
  std::uint8_t Reserved[160]{};
};

#pragma pack(pop)

static_assert(sizeof(TNodeInfo) == kNodeInfoRecSize);
static_assert(offsetof(TNodeInfo, Security) == 0);
static_assert(offsetof(TNodeInfo, NodeStatus) == 11);
static_assert(offsetof(TNodeInfo, UserStatus) == 12);
static_assert(offsetof(TNodeInfo, SysWindow) == 13);
static_assert(offsetof(TNodeInfo, CallersName) == 14);
static_assert(offsetof(TNodeInfo, From) == 40);
static_assert(offsetof(TNodeInfo, PrevCaller) == 71);
static_assert(offsetof(TNodeInfo, UserID) == 122);
static_assert(offsetof(TNodeInfo, BaudRate) == 126);
static_assert(offsetof(TNodeInfo, TimeCalled) == 130);
static_assert(offsetof(TNodeInfo, PrevLogOff) == 136);
static_assert(offsetof(TNodeInfo, TimeOff) == 142);
static_assert(offsetof(TNodeInfo, RequestNode) == 148);
static_assert(offsetof(TNodeInfo, CallerNumber) == 150);
static_assert(offsetof(TNodeInfo, nFlags) == 154);
static_assert(offsetof(TNodeInfo, QuoteIndex) == 158);
static_assert(offsetof(TNodeInfo, LowestBaud) == 162);
static_assert(offsetof(TNodeInfo, CurStatus) == 166);
static_assert(offsetof(TNodeInfo, NumberOfCalls) == 187);
static_assert(offsetof(TNodeInfo, LockConf1) == 191);
static_assert(offsetof(TNodeInfo, LockConf2) == 195);
static_assert(offsetof(TNodeInfo, Reserved) == 199);

static_assert(sizeof(TMasterInfo) == kNodeInfoRecSize);
static_assert(offsetof(TMasterInfo, VersionId) == 0);
static_assert(offsetof(TMasterInfo, ActiveNodes) == 6);
static_assert(offsetof(TMasterInfo, TotalCalls) == 38);
static_assert(offsetof(TMasterInfo, TotalUsers) == 42);
static_assert(offsetof(TMasterInfo, TotalFiles) == 46);
static_assert(offsetof(TMasterInfo, TotalMessages) == 50);
static_assert(offsetof(TMasterInfo, TempCalls) == 54);
static_assert(offsetof(TMasterInfo, TempMsgs) == 56);
static_assert(offsetof(TMasterInfo, TempDownloads) == 58);
static_assert(offsetof(TMasterInfo, TempUploads) == 60);
static_assert(offsetof(TMasterInfo, ReservedWords) == 62);
static_assert(offsetof(TMasterInfo, TempReset) == 70);
static_assert(offsetof(TMasterInfo, HighestUserId) == 76);
static_assert(offsetof(TMasterInfo, ChatCount) == 80);
static_assert(offsetof(TMasterInfo, Reserved) == 81);

}  // namespace qv
