// The system configuration TZaveVadiRec (ZAVEVADI.DAT, 4561 bytes) and the
// modem profile TModemProfile (1446 bytes) embedded in it, which a *.MDM file
// may replace.
//
// The layouts are shared with the BBS and its other programs; never change
// them. The door reads the configuration and never writes it back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"
#include "records/qvtype_basic.h"
#include "records/qvtype_misc.h"

namespace qv {

// TModemProfile.pFlags bits.
inline constexpr std::uint8_t mpFixedRate = 1;
inline constexpr std::uint8_t mpCtsRtsFlow = 2;
inline constexpr std::uint8_t mpDropOnExit = 4;

// TZaveVadiRec.MqFlags bits.
inline constexpr std::int32_t mqLogOffIfNotVerified = 1;
inline constexpr std::int32_t mqSysopDropToDos = 2;
inline constexpr std::int32_t mqShowSec = 4;
inline constexpr std::int32_t mqUseClearScreens = 8;
inline constexpr std::int32_t mqFreeFormPhone = 16;
inline constexpr std::int32_t mqEncryptPasswords = 32;
inline constexpr std::int32_t mqOverwriteChatFiles = 64;
inline constexpr std::int32_t mqLockOutForSecError = 128;
inline constexpr std::int32_t mqReserved4 = 256;
inline constexpr std::int32_t mqDynamicFileKeys = 512;
inline constexpr std::int32_t mqSysopReadPrivate = 1024;
inline constexpr std::int32_t mqShowUserSec = 2048;
inline constexpr std::int32_t mqPrinterOnline = 4096;
inline constexpr std::int32_t mqBulletsOptional = 8192;
inline constexpr std::int32_t mqTerminateOnDoors = 16384;
inline constexpr std::int32_t mqAutoId = 32768;
inline constexpr std::int32_t mqForce8N1 = 65536;
inline constexpr std::int32_t mqReserved3 = 131072;
inline constexpr std::int32_t mqCopyOnCD = 262144;
inline constexpr std::int32_t mqIndexLongDesc = 524288;
inline constexpr std::int32_t mqAllowLocalUpgrades = 1048576;
inline constexpr std::int32_t mqPreferredChatMode = 2097152;
inline constexpr std::int32_t mqLanguageAtLogon = 4194304;

// TZaveVadiRec.ChatFlags bits.
inline constexpr std::int32_t mqCTUserAliasAllowed = 1;
inline constexpr std::int32_t mqCTActionWords = 2;
inline constexpr std::int32_t mqCTPaging = 4;
inline constexpr std::int32_t mqCTPrivateChan = 8;
inline constexpr std::int32_t mqCTChangeTopic = 16;

// TZaveVadiRec.ZXFlags bits.
inline constexpr std::uint16_t mqZXBulletins = 1;
inline constexpr std::uint16_t mqZXNews = 2;
inline constexpr std::uint16_t mqZXFiles = 4;
inline constexpr std::uint16_t mqZXDetailDL = 8;
inline constexpr std::uint16_t mqZXCheckDups = 16;
inline constexpr std::uint16_t mqZXFaxSupport = 32;

#pragma pack(push, 1)

// TModemProfile: a node's modem and port, 1446 bytes.
//   off size field
//     0    2 Version
//     2   31 ModemName      string, max 30
//    33    4 InitBaud       speed the port is opened at
//    37    1 CommPort       0 = no modem (local only)
//    38    1 CommIrq
//    39    1 CarrierDelay
//    40    1 pFlags         mp... bits
//    41    1 FifoTrigger    UART receive FIFO trigger level
//    42    2 CommBase       I/O base address
//    44    2 RingDelay
//    46    2 DropDtrDelay
//    48    2 PreLogDelay
//    50    2 ResultDelay
//    52    2 ResetDelay
//    54    1 AnswerPhone    TAnswer
//    55    1 DetermineBaud  TGetBaud
//    56    1 InterfaceType  TInterface
//    57   61 RingStr        string, max 60
//   118   61 AnswerStr      string, max 60
//   179   61 CallerIdStr    string, max 60
//   240   61 ModemReset     string, max 60
//   301   61 OnHook         string, max 60
//   362   61 OffHook        string, max 60
//   423   61 ErrorStr       string, max 60
//   484   61 ModemInit      string, max 60
//   545  420 BaudStrings    20 x string, max 20
//   965   80 BaudRates      20 x s32
//  1045   11 DumpStr        string, max 10
//  1056   11 ResetStr       string, max 10
//  1067   11 WriteStr       string, max 10
//  1078  123 SetupStr       3 x string, max 40
//  1201  195 Notes          3 x string, max 64
//  1396    1 FifoSend       UART transmit FIFO setting
//  1397   49 Reserved
struct TModemProfile {
  std::uint16_t Version{};
  PString<30> ModemName;
  std::int32_t InitBaud{};
  std::uint8_t CommPort{};
  std::uint8_t CommIrq{};
  std::uint8_t CarrierDelay{};
  std::uint8_t pFlags{};
  std::uint8_t FifoTrigger{};
  std::uint16_t CommBase{};
  std::uint16_t RingDelay{};
  std::uint16_t DropDtrDelay{};
  std::uint16_t PreLogDelay{};
  std::uint16_t ResultDelay{};
  std::uint16_t ResetDelay{};
  TAnswer AnswerPhone{};
  TGetBaud DetermineBaud{};
  TInterface InterfaceType{};
  PString<60> RingStr;
  PString<60> AnswerStr;
  PString<60> CallerIdStr;
  PString<60> ModemReset;
  PString<60> OnHook;
  PString<60> OffHook;
  PString<60> ErrorStr;
  PString<60> ModemInit;
  PString<20> BaudStrings[20];
  std::int32_t BaudRates[20]{};
  PString<10> DumpStr;
  PString<10> ResetStr;
  PString<10> WriteStr;
  PString<40> SetupStr[3];
  PString<64> Notes[3];
  std::uint8_t FifoSend{};
  std::uint8_t Reserved[49]{};
};

#pragma pack(pop)

static_assert(sizeof(TModemProfile) == 1446);
static_assert(offsetof(TModemProfile, Version) == 0);
static_assert(offsetof(TModemProfile, ModemName) == 2);
static_assert(offsetof(TModemProfile, InitBaud) == 33);
static_assert(offsetof(TModemProfile, CommPort) == 37);
static_assert(offsetof(TModemProfile, CommIrq) == 38);
static_assert(offsetof(TModemProfile, CarrierDelay) == 39);
static_assert(offsetof(TModemProfile, pFlags) == 40);
static_assert(offsetof(TModemProfile, FifoTrigger) == 41);
static_assert(offsetof(TModemProfile, CommBase) == 42);
static_assert(offsetof(TModemProfile, RingDelay) == 44);
static_assert(offsetof(TModemProfile, DropDtrDelay) == 46);
static_assert(offsetof(TModemProfile, PreLogDelay) == 48);
static_assert(offsetof(TModemProfile, ResultDelay) == 50);
static_assert(offsetof(TModemProfile, ResetDelay) == 52);
static_assert(offsetof(TModemProfile, AnswerPhone) == 54);
static_assert(offsetof(TModemProfile, DetermineBaud) == 55);
static_assert(offsetof(TModemProfile, InterfaceType) == 56);
static_assert(offsetof(TModemProfile, RingStr) == 57);
static_assert(offsetof(TModemProfile, AnswerStr) == 118);
static_assert(offsetof(TModemProfile, CallerIdStr) == 179);
static_assert(offsetof(TModemProfile, ModemReset) == 240);
static_assert(offsetof(TModemProfile, OnHook) == 301);
static_assert(offsetof(TModemProfile, OffHook) == 362);
static_assert(offsetof(TModemProfile, ErrorStr) == 423);
static_assert(offsetof(TModemProfile, ModemInit) == 484);
static_assert(offsetof(TModemProfile, BaudStrings) == 545);
static_assert(offsetof(TModemProfile, BaudRates) == 965);
static_assert(offsetof(TModemProfile, DumpStr) == 1045);
static_assert(offsetof(TModemProfile, ResetStr) == 1056);
static_assert(offsetof(TModemProfile, WriteStr) == 1067);
static_assert(offsetof(TModemProfile, SetupStr) == 1078);
static_assert(offsetof(TModemProfile, Notes) == 1201);
static_assert(offsetof(TModemProfile, FifoSend) == 1396);
static_assert(offsetof(TModemProfile, Reserved) == 1397);

#pragma pack(push, 1)

// TZaveVadiRec: the system configuration, the one record of ZAVEVADI.DAT.
//   off size field
//     0    6 MQVersion           string, max 5
//     6   26 SysopName           string, max 25
//    32    6 Reserved1           string, max 5
//    38   26 FirstCall           string, max 25
//    64    9 PacketId            string, max 8
//    73   26 Phone               string, max 25
//    99   31 BBSName             string, max 30
//   130   68 FileDataBasePath    string, max 67
//   198   68 UserDataBasePath    string, max 67: user database directory
//   266   68 NodeInfoPath        string, max 67: NODEINFO.DAT and nodelist directory
//   334   68 ReservedPath        string, max 67
//   402   68 BatchFilePath       string, max 67
//   470   68 ModemFilePath       string, max 67: modem profile directory
//   538   68 ChatFilePath        string, max 67
//   606   68 LanguagePath        string, max 67: prompt file directory
//   674   11 NewuserSec          string, max 10
//   685    1 MonitorType         TMonitorType
//   686    1 CloseOption         TSystemAccess
//   687    1 Network             TNetSupportType
//   688    1 DatabaseMode        TDBProtect
//   689    1 ScreenBlankMode     TScreenBlank
//   690    2 ScrollBackBuffer
//   692   10 ExtLtr              10 x char
//   702  130 ExtUpBatch          10 x string, max 12
//   832  130 ExtDnBatch          10 x string, max 12
//   962  130 ExtName             10 x string, max 12
//  1092   10 ExtBatchDriven      10 x Boolean
//  1102    1 ExtraMemForOverlay
//  1103    1 NodeId              this run's node number once start-up has run
//  1104    1 SecTries
//  1105    2 MaxFileAreas
//  1107    2 MaxConfAreas
//  1109    2 FirstCallLimit
//  1111    4 MqFlags             mq... bits
//  1115   41 DateFormat          string, max 40: date picture
//  1156   41 TimeFormat          string, max 40: time picture
//  1197    8 Unused              carried through
//  1205    2 FlexEventInactivity
//  1207    4 FlexEventForceTime
//  1211   26 LockDriveTable      one byte per drive A..Z
//  1237    5 DefaultExt          string, max 4
//  1242   13 ThumbNailFile       string, max 12
//  1255   15 ConsolePassword     string, max 14
//  1270    1 ConsoleSec          TConsoleSec
//  1271    1 ChangePhone         TSettingSec
//  1272    1 ChangeAlias         TSettingSec
//  1273    1 ChangeBDate         TSettingSec
//  1274    1 SwapMethod          TSwapMethod
//  1275 1360 Packer              10 x TPackerRec
//  2635   31 ZXCity              string, max 30
//  2666    2 ZXFlags             mqZX... bits
//  2668    2 PreScanArea
//  2670    1 SavePacketLevel     TSavePacketLevel
//  2671   72 ZXMaxPerBaud        18 x ZXBaudLimitRec, indexed by TBaudType
//  2743  160 ZXExcludeBulls      40 x TExcludeBullRec
//  2903    2 MaxChannelSize
//  2905    2 ChatTimeOut
//  2907    2 TalkTimeOut
//  2909    1 ChatWaitTime
//  2910    1 ChatModerate        TModerate
//  2911    4 ChatFlags           mqCT... bits
//  2915 1446 ModemProfile        TModemProfile
//  4361    1 HoldOverlay         TOverlayType
//  4362    1 DupUserLevel        TDupUserType
//  4363    1 RipMode             TRipMode
//  4364  197 Reserved
struct TZaveVadiRec {
  PString<5> MQVersion;
  PString<25> SysopName;
  PString<5> Reserved1;
  PString<25> FirstCall;
  PString<8> PacketId;
  PString<25> Phone;
  PString<30> BBSName;
  PString<67> FileDataBasePath;
  PString<67> UserDataBasePath;
  PString<67> NodeInfoPath;
  PString<67> ReservedPath;
  PString<67> BatchFilePath;
  PString<67> ModemFilePath;
  PString<67> ChatFilePath;
  PString<67> LanguagePath;
  PString<10> NewuserSec;
  TMonitorType MonitorType{};
  TSystemAccess CloseOption{};
  TNetSupportType Network{};
  TDBProtect DatabaseMode{};
  TScreenBlank ScreenBlankMode{};
  std::uint16_t ScrollBackBuffer{};
  char ExtLtr[10]{};
  PString<12> ExtUpBatch[10];
  PString<12> ExtDnBatch[10];
  PString<12> ExtName[10];
  RecBool ExtBatchDriven[10]{};
  std::uint8_t ExtraMemForOverlay{};
  std::uint8_t NodeId{};
  std::uint8_t SecTries{};
  std::uint16_t MaxFileAreas{};
  std::uint16_t MaxConfAreas{};
  std::uint16_t FirstCallLimit{};
  std::int32_t MqFlags{};
  PString<40> DateFormat;
  PString<40> TimeFormat;
  std::uint8_t Unused[8]{};
  std::uint16_t FlexEventInactivity{};
  std::int32_t FlexEventForceTime{};
  std::uint8_t LockDriveTable[26]{};
  PString<4> DefaultExt;
  PString<12> ThumbNailFile;
  PString<14> ConsolePassword;
  TConsoleSec ConsoleSec{};
  TSettingSec ChangePhone{};
  TSettingSec ChangeAlias{};
  TSettingSec ChangeBDate{};
  TSwapMethod SwapMethod{};
  TPackerRec Packer[10];
  PString<30> ZXCity;
  std::uint16_t ZXFlags{};
  std::uint16_t PreScanArea{};
  TSavePacketLevel SavePacketLevel{};
  ZXBaudLimitRec ZXMaxPerBaud[18];
  TExcludeBullRec ZXExcludeBulls[40];
  std::uint16_t MaxChannelSize{};
  std::uint16_t ChatTimeOut{};
  std::uint16_t TalkTimeOut{};
  std::uint8_t ChatWaitTime{};
  TModerate ChatModerate{};
  std::int32_t ChatFlags{};
  TModemProfile ModemProfile;
  TOverlayType HoldOverlay{};
  TDupUserType DupUserLevel{};
  TRipMode RipMode{};
  std::uint8_t Reserved[197]{};
};

#pragma pack(pop)

static_assert(sizeof(TZaveVadiRec) == 4561);
static_assert(offsetof(TZaveVadiRec, MQVersion) == 0);
static_assert(offsetof(TZaveVadiRec, SysopName) == 6);
static_assert(offsetof(TZaveVadiRec, Reserved1) == 32);
static_assert(offsetof(TZaveVadiRec, FirstCall) == 38);
static_assert(offsetof(TZaveVadiRec, PacketId) == 64);
static_assert(offsetof(TZaveVadiRec, Phone) == 73);
static_assert(offsetof(TZaveVadiRec, BBSName) == 99);
static_assert(offsetof(TZaveVadiRec, FileDataBasePath) == 130);
static_assert(offsetof(TZaveVadiRec, UserDataBasePath) == 198);
static_assert(offsetof(TZaveVadiRec, NodeInfoPath) == 266);
static_assert(offsetof(TZaveVadiRec, ReservedPath) == 334);
static_assert(offsetof(TZaveVadiRec, BatchFilePath) == 402);
static_assert(offsetof(TZaveVadiRec, ModemFilePath) == 470);
static_assert(offsetof(TZaveVadiRec, ChatFilePath) == 538);
static_assert(offsetof(TZaveVadiRec, LanguagePath) == 606);
static_assert(offsetof(TZaveVadiRec, NewuserSec) == 674);
static_assert(offsetof(TZaveVadiRec, MonitorType) == 685);
static_assert(offsetof(TZaveVadiRec, CloseOption) == 686);
static_assert(offsetof(TZaveVadiRec, Network) == 687);
static_assert(offsetof(TZaveVadiRec, DatabaseMode) == 688);
static_assert(offsetof(TZaveVadiRec, ScreenBlankMode) == 689);
static_assert(offsetof(TZaveVadiRec, ScrollBackBuffer) == 690);
static_assert(offsetof(TZaveVadiRec, ExtLtr) == 692);
static_assert(offsetof(TZaveVadiRec, ExtUpBatch) == 702);
static_assert(offsetof(TZaveVadiRec, ExtDnBatch) == 832);
static_assert(offsetof(TZaveVadiRec, ExtName) == 962);
static_assert(offsetof(TZaveVadiRec, ExtBatchDriven) == 1092);
static_assert(offsetof(TZaveVadiRec, ExtraMemForOverlay) == 1102);
static_assert(offsetof(TZaveVadiRec, NodeId) == 1103);
static_assert(offsetof(TZaveVadiRec, SecTries) == 1104);
static_assert(offsetof(TZaveVadiRec, MaxFileAreas) == 1105);
static_assert(offsetof(TZaveVadiRec, MaxConfAreas) == 1107);
static_assert(offsetof(TZaveVadiRec, FirstCallLimit) == 1109);
static_assert(offsetof(TZaveVadiRec, MqFlags) == 1111);
static_assert(offsetof(TZaveVadiRec, DateFormat) == 1115);
static_assert(offsetof(TZaveVadiRec, TimeFormat) == 1156);
static_assert(offsetof(TZaveVadiRec, Unused) == 1197);
static_assert(offsetof(TZaveVadiRec, FlexEventInactivity) == 1205);
static_assert(offsetof(TZaveVadiRec, FlexEventForceTime) == 1207);
static_assert(offsetof(TZaveVadiRec, LockDriveTable) == 1211);
static_assert(offsetof(TZaveVadiRec, DefaultExt) == 1237);
static_assert(offsetof(TZaveVadiRec, ThumbNailFile) == 1242);
static_assert(offsetof(TZaveVadiRec, ConsolePassword) == 1255);
static_assert(offsetof(TZaveVadiRec, ConsoleSec) == 1270);
static_assert(offsetof(TZaveVadiRec, ChangePhone) == 1271);
static_assert(offsetof(TZaveVadiRec, ChangeAlias) == 1272);
static_assert(offsetof(TZaveVadiRec, ChangeBDate) == 1273);
static_assert(offsetof(TZaveVadiRec, SwapMethod) == 1274);
static_assert(offsetof(TZaveVadiRec, Packer) == 1275);
static_assert(offsetof(TZaveVadiRec, ZXCity) == 2635);
static_assert(offsetof(TZaveVadiRec, ZXFlags) == 2666);
static_assert(offsetof(TZaveVadiRec, PreScanArea) == 2668);
static_assert(offsetof(TZaveVadiRec, SavePacketLevel) == 2670);
static_assert(offsetof(TZaveVadiRec, ZXMaxPerBaud) == 2671);
static_assert(offsetof(TZaveVadiRec, ZXExcludeBulls) == 2743);
static_assert(offsetof(TZaveVadiRec, MaxChannelSize) == 2903);
static_assert(offsetof(TZaveVadiRec, ChatTimeOut) == 2905);
static_assert(offsetof(TZaveVadiRec, TalkTimeOut) == 2907);
static_assert(offsetof(TZaveVadiRec, ChatWaitTime) == 2909);
static_assert(offsetof(TZaveVadiRec, ChatModerate) == 2910);
static_assert(offsetof(TZaveVadiRec, ChatFlags) == 2911);
static_assert(offsetof(TZaveVadiRec, ModemProfile) == 2915);
static_assert(offsetof(TZaveVadiRec, HoldOverlay) == 4361);
static_assert(offsetof(TZaveVadiRec, DupUserLevel) == 4362);
static_assert(offsetof(TZaveVadiRec, RipMode) == 4363);
static_assert(offsetof(TZaveVadiRec, Reserved) == 4364);
static_assert(sizeof(TZaveVadiRec::ZXMaxPerBaud) / sizeof(ZXBaudLimitRec) == b115200 + 1,
              "one speed limit per TBaudType");

}  // namespace qv
