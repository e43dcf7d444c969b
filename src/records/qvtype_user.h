// TUserRec: the caller's user record, 733 bytes. It is the data record of the
// user database and the whole of the hand-off file USERREC.BIN.
//
// The layout is shared with the BBS and its other programs; never change it.
// Fields this program does not use are carried through untouched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"
#include "records/qvtype_basic.h"

namespace qv {

// UFlags bits. Stored in user records; never change.
inline constexpr std::int32_t ufNeverDelete = 1;
inline constexpr std::int32_t ufChatPage = 2;
inline constexpr std::int32_t ufHotKey = 4;
inline constexpr std::int32_t ufLockedOut = 8;
inline constexpr std::int32_t ufQuoteOnReply = 16;
inline constexpr std::int32_t ufBellAtLogin = 32;
inline constexpr std::int32_t ufNoPrivMail = 64;
inline constexpr std::int32_t ufNoDelMail = 128;
inline constexpr std::int32_t ufZXNoPvtExport = 256;
inline constexpr std::int32_t ufZXSendFromYou = 512;
inline constexpr std::int32_t ufZXSendNewFiles = 1024;
inline constexpr std::int32_t ufZXSendNewBulls = 2048;
inline constexpr std::int32_t ufZXUploadHangup = 4096;
inline constexpr std::int32_t ufZXAllAttachments = 8192;
inline constexpr std::int32_t ufZXScanPrivate = 16384;
inline constexpr std::int32_t ufZXScanFaxes = 32768;
inline constexpr std::int32_t ufZXScripts = 65536;
inline constexpr std::int32_t ufSortedLists = 131072;
inline constexpr std::int32_t ufCrashMail = 262144;
inline constexpr std::int32_t ufFileAttach = 524288;
inline constexpr std::int32_t ufCaptureUser = 1048576;
inline constexpr std::int32_t ufSevenBitAscii = 2097152;
inline constexpr std::int32_t ufZXSmallCtrlDat = 4194304;

#pragma pack(push, 1)

//   off size field
//     0    4 Status              record status (0 in a live database record)
//     4   26 UserName            string, max 25
//    30   31 From                string, max 30
//    61   15 Password            string, max 14 (scrambled with mqEncryptPasswords)
//    76    4 UserID
//    80   16 PhoneNumber         string, max 15
//    96   16 DataNumber          string, max 15
//   112   16 FaxNumber           string, max 15
//   128   16 ComputerType        string, max 15
//   144   11 SecLevel            string, max 10: security profile name
//   155   55 Secondary           5 x string, max 10
//   210   31 Company             string, max 30
//   241   31 Address1            string, max 30
//   272   31 Address2            string, max 30
//   303   31 City                string, max 30
//   334   16 State               string, max 15
//   350   11 Zip                 string, max 10
//   361   26 Country             string, max 25
//   387   11 Title               string, max 10
//   398   26 Alias               string, max 25
//   424    9 NovellName          string, max 8
//   433    9 Language            string, max 8
//   442  155 Comment             5 x string, max 30
//   597    1 Sex                 TSex
//   598    1 Editor              TEditor
//   599    1 MorePrompt          TMorePrompt
//   600    1 Xpert               TExpertiseLevel
//   601    1 TransferMethod      TProtocol
//   602    1 ScreenDisplay       TScrnDisplay
//   603    1 FileDisplay         TFileDisplay
//   604    1 MsgDisplay          TMsgDisplay
//   605    1 LinesPerPage
//   606    6 LastCall            DateTimeRec
//   612    6 LastNewFiles        DateTimeRec
//   618    2 ExpireDate          day number
//   620    2 MemoDate            day number
//   622    2 UserSince           day number
//   624    2 BirthDate           day number
//   626    2 ActiveConf
//   628    2 MsgsWritten
//   630    2 Uploads
//   632    2 Downloads
//   634    2 TimesOn
//   636    2 TimeLeft
//   638    4 UFlags              uf... bits
//   642    4 DailyDL
//   646    4 DailyDK
//   650    4 TotalUK
//   654    4 TotalDK
//   658    4 MinutesLogged
//   662    4 SubScriptionBalance hundredths
//   666    4 NetMailBalance      hundredths: the netmail credit
//   670    1 ReservedByte
//   671    1 ZXPacket            TPacketType
//   672    1 ZXPacker            char
//   673    2 ZXMaxPerConf
//   675    2 ZXMaxPerPacket
//   677    2 ZXMaxAttachSize
//   679    4 UserConfData
//   683   50 Reserved
struct TUserRec {
  std::int32_t Status{};
  PString<25> UserName;
  PString<30> From;
  PString<14> Password;
  std::int32_t UserID{};
  PString<15> PhoneNumber;
  PString<15> DataNumber;
  PString<15> FaxNumber;
  PString<15> ComputerType;
  PString<10> SecLevel;
  PString<10> Secondary[5];
  PString<30> Company;
  PString<30> Address1;
  PString<30> Address2;
  PString<30> City;
  PString<15> State;
  PString<10> Zip;
  PString<25> Country;
  PString<10> Title;
  PString<25> Alias;
  PString<8> NovellName;
  PString<8> Language;
  PString<30> Comment[5];
  TSex Sex{};
  TEditor Editor{};
  TMorePrompt MorePrompt{};
  TExpertiseLevel Xpert{};
  TProtocol TransferMethod{};
  TScrnDisplay ScreenDisplay{};
  TFileDisplay FileDisplay{};
  TMsgDisplay MsgDisplay{};
  std::uint8_t LinesPerPage{};
  DateTimeRec LastCall;
  DateTimeRec LastNewFiles;
  std::uint16_t ExpireDate{};
  std::uint16_t MemoDate{};
  std::uint16_t UserSince{};
  std::uint16_t BirthDate{};
  std::uint16_t ActiveConf{};
  std::uint16_t MsgsWritten{};
  std::uint16_t Uploads{};
  std::uint16_t Downloads{};
  std::uint16_t TimesOn{};
  std::uint16_t TimeLeft{};
  std::int32_t UFlags{};
  std::int32_t DailyDL{};
  std::int32_t DailyDK{};
  std::int32_t TotalUK{};
  std::int32_t TotalDK{};
  std::int32_t MinutesLogged{};
  std::int32_t SubScriptionBalance{};
  std::int32_t NetMailBalance{};
  std::uint8_t ReservedByte{};
  TPacketType ZXPacket{};
  char ZXPacker{};
  std::uint16_t ZXMaxPerConf{};
  std::uint16_t ZXMaxPerPacket{};
  std::uint16_t ZXMaxAttachSize{};
  std::int32_t UserConfData{};
  std::uint8_t Reserved[50]{};
};

#pragma pack(pop)

static_assert(sizeof(TUserRec) == 733);
static_assert(offsetof(TUserRec, Status) == 0);
static_assert(offsetof(TUserRec, UserName) == 4);
static_assert(offsetof(TUserRec, From) == 30);
static_assert(offsetof(TUserRec, Password) == 61);
static_assert(offsetof(TUserRec, UserID) == 76);
static_assert(offsetof(TUserRec, PhoneNumber) == 80);
static_assert(offsetof(TUserRec, DataNumber) == 96);
static_assert(offsetof(TUserRec, FaxNumber) == 112);
static_assert(offsetof(TUserRec, ComputerType) == 128);
static_assert(offsetof(TUserRec, SecLevel) == 144);
static_assert(offsetof(TUserRec, Secondary) == 155);
static_assert(offsetof(TUserRec, Company) == 210);
static_assert(offsetof(TUserRec, Address1) == 241);
static_assert(offsetof(TUserRec, Address2) == 272);
static_assert(offsetof(TUserRec, City) == 303);
static_assert(offsetof(TUserRec, State) == 334);
static_assert(offsetof(TUserRec, Zip) == 350);
static_assert(offsetof(TUserRec, Country) == 361);
static_assert(offsetof(TUserRec, Title) == 387);
static_assert(offsetof(TUserRec, Alias) == 398);
static_assert(offsetof(TUserRec, NovellName) == 424);
static_assert(offsetof(TUserRec, Language) == 433);
static_assert(offsetof(TUserRec, Comment) == 442);
static_assert(offsetof(TUserRec, Sex) == 597);
static_assert(offsetof(TUserRec, Editor) == 598);
static_assert(offsetof(TUserRec, MorePrompt) == 599);
static_assert(offsetof(TUserRec, Xpert) == 600);
static_assert(offsetof(TUserRec, TransferMethod) == 601);
static_assert(offsetof(TUserRec, ScreenDisplay) == 602);
static_assert(offsetof(TUserRec, FileDisplay) == 603);
static_assert(offsetof(TUserRec, MsgDisplay) == 604);
static_assert(offsetof(TUserRec, LinesPerPage) == 605);
static_assert(offsetof(TUserRec, LastCall) == 606);
static_assert(offsetof(TUserRec, LastNewFiles) == 612);
static_assert(offsetof(TUserRec, ExpireDate) == 618);
static_assert(offsetof(TUserRec, MemoDate) == 620);
static_assert(offsetof(TUserRec, UserSince) == 622);
static_assert(offsetof(TUserRec, BirthDate) == 624);
static_assert(offsetof(TUserRec, ActiveConf) == 626);
static_assert(offsetof(TUserRec, MsgsWritten) == 628);
static_assert(offsetof(TUserRec, Uploads) == 630);
static_assert(offsetof(TUserRec, Downloads) == 632);
static_assert(offsetof(TUserRec, TimesOn) == 634);
static_assert(offsetof(TUserRec, TimeLeft) == 636);
static_assert(offsetof(TUserRec, UFlags) == 638);
static_assert(offsetof(TUserRec, DailyDL) == 642);
static_assert(offsetof(TUserRec, DailyDK) == 646);
static_assert(offsetof(TUserRec, TotalUK) == 650);
static_assert(offsetof(TUserRec, TotalDK) == 654);
static_assert(offsetof(TUserRec, MinutesLogged) == 658);
static_assert(offsetof(TUserRec, SubScriptionBalance) == 662);
static_assert(offsetof(TUserRec, NetMailBalance) == 666);
static_assert(offsetof(TUserRec, ReservedByte) == 670);
static_assert(offsetof(TUserRec, ZXPacket) == 671);
static_assert(offsetof(TUserRec, ZXPacker) == 672);
static_assert(offsetof(TUserRec, ZXMaxPerConf) == 673);
static_assert(offsetof(TUserRec, ZXMaxPerPacket) == 675);
static_assert(offsetof(TUserRec, ZXMaxAttachSize) == 677);
static_assert(offsetof(TUserRec, UserConfData) == 679);
static_assert(offsetof(TUserRec, Reserved) == 683);

}  // namespace qv
