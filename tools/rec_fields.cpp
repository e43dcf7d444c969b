/*
 * Builds, at compile time, the tables that describe how the shared records are laid out. The field
 * macros hand a member's type and offset to MakeField, which works out the kind of the field;
 * QV_ENUM and QV_RECORD gather the results into descriptors. Both also register the descriptor
 * under its C++ type, and that is how a later record finds the description of an enumeration or
 * record it contains, so a type has to be described before it is used. The functions at the end
 * hand out pointers and spans into these constants, which last as long as the program and are not
 * to be freed.
 */
#include "rec_fields.h"

#include <type_traits>

#include "door/msg_header.h"
#include "platform/pstring.h"
#include "records/qvtype.h"

namespace qv::tool {

namespace {

// Tells strings from embedded records in MakeField, where both arrive as class types. The general
// case says no.
template <class T>
struct IsPString : std::false_type {};
// Matches a PString of whatever capacity, so a new string length needs no entry here.
template <std::size_t N>
struct IsPString<PString<N>> : std::true_type {};

// The descriptor of an enumeration or an embedded record, by C++ type.
// Every type used in a record needs one; MakeField refuses the rest.
template <class E>
constexpr const EnumDesc* kEnumDescOf = nullptr;
// Stays null until QV_RECORD specialises it for R. The specialisation has to come before the first
// field of type R, because MakeField would otherwise already have used the null version; this is
// why the embedded records are defined ahead of the records that hold them.
template <class R>
constexpr const RecordDesc* kRecordDescOf = nullptr;

// True when entry i holds the value i, with no gap or swap. The JSON code relies on this to use a
// stored byte directly as an index into the names. With sMale and sFemale exchanged in TSex the
// values would read 0, 2, 1, index 1 would fail and the build would stop. Names missing from the
// end are not noticed, so an enumerator added there must be added to its list too; until then it
// is dumped as a number.
template <std::size_t N>
constexpr bool InOrder(const EnumValue (&values)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i].value != static_cast<int>(i)) return false;
  }
  return true;
}

// How an integer member is shown, when not as a plain number.
enum class IntForm { kNumber, kBool, kDay, kTimeOfDay };

// The field of type M at `offset`, its kind deduced from the type. Integers
// are numbers unless `form` says otherwise (Booleans are stored as plain
// bytes, day numbers as plain words).

template <class M>
constexpr FieldDesc MakeField(std::string_view name, std::size_t offset, IntForm form = IntForm::kNumber) {
  using E = std::remove_all_extents_t<M>;
  // FieldDesc has room for one count. A member of type uint8_t[3][4] would get elem_size 1 and
  // count 3, describing 3 of its 12 bytes.
  static_assert(std::rank_v<M> <= 1, "records hold only one-dimensional arrays");
  FieldDesc f;
  f.name = name;
  f.offset = offset;
  // This is the size of one element even for an array, since E has the extents removed; element i
  // then starts at offset + i * elem_size.
  f.elem_size = sizeof(E);
  if constexpr (std::is_array_v<M>) {
    // The flag is kept apart from the count because an array of one element must still become a
    // JSON array, and a count of 1 alone could not say so.
    f.is_array = true;
    f.count = std::extent_v<M>;
  }
  // This test has to precede the one for integers: char is an integral type as well and would
  // otherwise be shown as a number instead of a character.
  if constexpr (std::is_same_v<E, char>) {
    f.kind = FieldKind::kChar;
  } else if constexpr (std::is_enum_v<E>) {
    // The dump follows enum_desc without a test for null, so a missing name table has to stop the
    // build here.
    static_assert(kEnumDescOf<E> != nullptr, "enumeration without a name table");
    f.kind = FieldKind::kEnum;
    f.enum_desc = kEnumDescOf<E>;
  } else if constexpr (IsPString<E>::value) {
    f.kind = FieldKind::kString;
    // The capacity in characters, without the length byte. The dump cuts a stored length down to
    // it and the build refuses longer text.
    f.str_max = E::kMax;
  } else if constexpr (std::is_integral_v<E>) {
    // The form has a say in this branch alone; for characters, enumerations, strings and records
    // it is ignored.
    switch (form) {
      case IntForm::kNumber:
        // The member's own signedness decides: the bytes FF FF are shown as -1 for an int16_t and
        // as 65535 for a uint16_t.
        f.kind = std::is_signed_v<E> ? FieldKind::kSigned : FieldKind::kUnsigned;
        break;
      case IntForm::kBool:
        // Handled as a single byte by the JSON code, whatever elem_size says, so this form belongs
        // on one-byte members.
        f.kind = FieldKind::kBool;
        break;
      case IntForm::kDay:
        // The ISO conversion reads two bytes and the build writes two, so this form belongs on
        // 16-bit members.
        f.kind = FieldKind::kDay;
        break;
      case IntForm::kTimeOfDay:
        // Read and written as four signed bytes, so this form belongs on 32-bit members.
        f.kind = FieldKind::kTimeOfDay;
        break;
    }
  } else if constexpr (std::is_same_v<E, DateTimeRec>) {
    // Tested ahead of the general record case so that the pair is shown as one moment. The field
    // table is still attached, because a value without an ISO form is dumped, and may be set, by
    // its parts.
    f.kind = FieldKind::kDateTime;
    f.record = kRecordDescOf<E>;
  } else {
    // Whatever class type was not caught above ends here. The condition depends on E, so it is
    // checked only for members that really reach this branch.
    static_assert(kRecordDescOf<E> != nullptr, "embedded record without a field table");
    f.kind = FieldKind::kRecord;
    f.record = kRecordDescOf<E>;
  }
  return f;
}

// The member's name serves three times: for its type with the array extents, for its offset and,
// as text, for the JSON key. Renaming a member in the struct therefore renames the key, and dumps
// made earlier no longer build.
#define QV_FIELD(T, m) MakeField<decltype(T::m)>(#m, offsetof(T, m))
// Has to be chosen by hand, as the type of a one-byte flag looks the same as that of a small
// number. For an array the form applies to the elements.
#define QV_BOOL_FIELD(T, m) MakeField<decltype(T::m)>(#m, offsetof(T, m), IntForm::kBool)
// Marks a word as a day number: 0 is then dumped as 1900-01-01, where QV_FIELD would give a plain
// 0.
#define QV_DAY_FIELD(T, m) MakeField<decltype(T::m)>(#m, offsetof(T, m), IntForm::kDay)
// Marks a 32-bit integer as seconds since midnight: 3600 is then dumped as 01:00:00.
#define QV_TIME_FIELD(T, m) MakeField<decltype(T::m)>(#m, offsetof(T, m), IntForm::kTimeOfDay)
// Pairs an enumerator with its own spelling, so the name in the JSON cannot differ from the one in
// the code. The value goes into an int without a cast, which works for unscoped enumerations.
#define QV_V(x) \
  EnumValue { x, #x }
// For TSex this defines kTSexValues, checks its order, wraps it as kTSexDesc and makes
// kEnumDescOf<TSex> point there. The values need an array of their own at namespace scope because
// the descriptor holds just a span over them.
#define QV_ENUM(T, ...)                                           \
  constexpr EnumValue k##T##Values[] = {__VA_ARGS__};             \
  static_assert(InOrder(k##T##Values), #T " names out of order"); \
  constexpr EnumDesc k##T##Desc{#T, k##T##Values};                \
  template <>                                                     \
  constexpr const EnumDesc* kEnumDescOf<T> = &k##T##Desc;
// Works like QV_ENUM, with sizeof(T) as the record size that a "raw" string is later measured
// against. Offsets come from the struct, so the order of the list does not affect where a field is
// read. A member left out of the list gets no JSON key, and a build without "raw" leaves its bytes
// zero.
#define QV_RECORD(T, ...)                                       \
  constexpr FieldDesc k##T##Fields[] = {__VA_ARGS__};           \
  constexpr RecordDesc k##T##Desc{#T, sizeof(T), k##T##Fields}; \
  template <>                                                   \
  constexpr const RecordDesc* kRecordDescOf<T> = &k##T##Desc;

// --- Enumerations ---

QV_ENUM(TNodeStatus, QV_V(nsDown), QV_V(nsUp), QV_V(nsSigningOn), QV_V(nsLoggedIn), QV_V(nsEventProcessing),
        QV_V(nsRepair), QV_V(nsReceiveFax))
QV_ENUM(TUserStatus, QV_V(usNone), QV_V(usFileTransfer), QV_V(usEnteringMsg), QV_V(usInDoor), QV_V(usInDOS),
        QV_V(usPChat), QV_V(usDChat))
QV_ENUM(TSysWindow, QV_V(swNoWindow), QV_V(swSingleWindow), QV_V(swOrigWindow), QV_V(swBigWindow))
QV_ENUM(TSex, QV_V(sUnKnown), QV_V(sMale), QV_V(sFemale))
QV_ENUM(TEditor, QV_V(ePrompt), QV_V(eNormal), QV_V(eFullScreen))
QV_ENUM(TMorePrompt, QV_V(mpErasePrompt), QV_V(mpNextLine))
QV_ENUM(TExpertiseLevel, QV_V(elNovice), QV_V(elRegular), QV_V(elExpert))
QV_ENUM(TProtocol, QV_V(pAll), QV_V(pXmodem), QV_V(pXmodemCRC), QV_V(pYmodem), QV_V(pYmodemG),
        QV_V(pXmodem1K), QV_V(pXmodem1KG), QV_V(pKermit), QV_V(pZmodem), QV_V(pAscii), QV_V(pExt1),
        QV_V(pExt2), QV_V(pExt3), QV_V(pExt4), QV_V(pExt5), QV_V(pExt6), QV_V(pExt7), QV_V(pExt8),
        QV_V(pExt9), QV_V(pExt10))
QV_ENUM(TScrnDisplay, QV_V(sdNoColor), QV_V(sdColor), QV_V(sdRip), QV_V(sdAuto))
QV_ENUM(TFileDisplay, QV_V(fdSingleLine), QV_V(fdDoubleLine), QV_V(fdFull))
QV_ENUM(TMsgDisplay, QV_V(mdScroll), QV_V(mdClear), QV_V(mdHeader))
QV_ENUM(TPacketType, QV_V(pText), QV_V(pQwk))
QV_ENUM(TMonitorType, QV_V(sColor), QV_V(sMono), QV_V(sAuto))
QV_ENUM(TSystemAccess, QV_V(cOpen), QV_V(cClosed), QV_V(cClosedComment), QV_V(cClosedQuestionnaire))
QV_ENUM(TNetSupportType, QV_V(NoNet), QV_V(Novell), QV_V(MsNet))
QV_ENUM(TDBProtect, QV_V(dbNone), QV_V(dbMarkMode), QV_V(dbSaveMode))
QV_ENUM(TScreenBlank, QV_V(sbNone), QV_V(sbBox), QV_V(sbBlackOut))
QV_ENUM(TConsoleSec, QV_V(csNone), QV_V(csPassword), QV_V(csNoConsole))
QV_ENUM(TSettingSec, QV_V(ssYes), QV_V(ssMessage), QV_V(ssNo))
QV_ENUM(TSwapMethod, QV_V(tDisk), QV_V(tEms), QV_V(tXms), QV_V(tNoSwap))
QV_ENUM(TSavePacketLevel, QV_V(plNone), QV_V(plNetStatus), QV_V(plAll))
QV_ENUM(TModerate, QV_V(mdAll), QV_V(mdPrivate), QV_V(mdPublic), QV_V(mdNone))
QV_ENUM(TOverlayType, QV_V(otDisk), QV_V(otEms), QV_V(otXms))
QV_ENUM(TDupUserType, QV_V(duNone), QV_V(duNoneChk), QV_V(duAllow))
QV_ENUM(TRipMode, QV_V(trNone), QV_V(trRip), QV_V(trRipForced))
QV_ENUM(TAnswer, QV_V(aRing), QV_V(aResult), QV_V(aAutoAnswer))
QV_ENUM(TGetBaud, QV_V(gbResult1), QV_V(gbResult2), QV_V(gbByCR), QV_V(gbDTE))
QV_ENUM(TInterface, QV_V(iSerial), QV_V(iDigiboard), QV_V(iFossil), QV_V(iNone))

// --- Records, embedded ones first ---

QV_RECORD(DateTimeRec, QV_DAY_FIELD(DateTimeRec, D), QV_TIME_FIELD(DateTimeRec, T))

QV_RECORD(TFidoAddress, QV_FIELD(TFidoAddress, Zone), QV_FIELD(TFidoAddress, Net),
          QV_FIELD(TFidoAddress, Node), QV_FIELD(TFidoAddress, Point))

QV_RECORD(TPackerRec, QV_FIELD(TPackerRec, Letter), QV_FIELD(TPackerRec, Description),
          QV_FIELD(TPackerRec, Extension), QV_FIELD(TPackerRec, PackerExe),
          QV_FIELD(TPackerRec, PackerCmdLine), QV_FIELD(TPackerRec, UnpackerExe),
          QV_FIELD(TPackerRec, UnpackerCmdLine))

QV_RECORD(ZXBaudLimitRec, QV_FIELD(ZXBaudLimitRec, MaxPacket), QV_FIELD(ZXBaudLimitRec, MaxConf))

QV_RECORD(TExcludeBullRec, QV_FIELD(TExcludeBullRec, Conference), QV_FIELD(TExcludeBullRec, BullNumber))

QV_RECORD(TModemProfile, QV_FIELD(TModemProfile, Version), QV_FIELD(TModemProfile, ModemName),
          QV_FIELD(TModemProfile, InitBaud), QV_FIELD(TModemProfile, CommPort),
          QV_FIELD(TModemProfile, CommIrq), QV_FIELD(TModemProfile, CarrierDelay),
          QV_FIELD(TModemProfile, pFlags), QV_FIELD(TModemProfile, FifoTrigger),
          QV_FIELD(TModemProfile, CommBase), QV_FIELD(TModemProfile, RingDelay),
          QV_FIELD(TModemProfile, DropDtrDelay), QV_FIELD(TModemProfile, PreLogDelay),
          QV_FIELD(TModemProfile, ResultDelay), QV_FIELD(TModemProfile, ResetDelay),
          QV_FIELD(TModemProfile, AnswerPhone), QV_FIELD(TModemProfile, DetermineBaud),
          QV_FIELD(TModemProfile, InterfaceType), QV_FIELD(TModemProfile, RingStr),
          QV_FIELD(TModemProfile, AnswerStr), QV_FIELD(TModemProfile, CallerIdStr),
          QV_FIELD(TModemProfile, ModemReset), QV_FIELD(TModemProfile, OnHook),
          QV_FIELD(TModemProfile, OffHook), QV_FIELD(TModemProfile, ErrorStr),
          QV_FIELD(TModemProfile, ModemInit), QV_FIELD(TModemProfile, BaudStrings),
          QV_FIELD(TModemProfile, BaudRates), QV_FIELD(TModemProfile, DumpStr),
          QV_FIELD(TModemProfile, ResetStr), QV_FIELD(TModemProfile, WriteStr),
          QV_FIELD(TModemProfile, SetupStr), QV_FIELD(TModemProfile, Notes),
          QV_FIELD(TModemProfile, FifoSend), QV_FIELD(TModemProfile, Reserved))

QV_RECORD(TZaveVadiRec, QV_FIELD(TZaveVadiRec, MQVersion), QV_FIELD(TZaveVadiRec, SysopName),
          QV_FIELD(TZaveVadiRec, Reserved1), QV_FIELD(TZaveVadiRec, FirstCall),
          QV_FIELD(TZaveVadiRec, PacketId), QV_FIELD(TZaveVadiRec, Phone), QV_FIELD(TZaveVadiRec, BBSName),
          QV_FIELD(TZaveVadiRec, FileDataBasePath), QV_FIELD(TZaveVadiRec, UserDataBasePath),
          QV_FIELD(TZaveVadiRec, NodeInfoPath), QV_FIELD(TZaveVadiRec, ReservedPath),
          QV_FIELD(TZaveVadiRec, BatchFilePath), QV_FIELD(TZaveVadiRec, ModemFilePath),
          QV_FIELD(TZaveVadiRec, ChatFilePath), QV_FIELD(TZaveVadiRec, LanguagePath),
          QV_FIELD(TZaveVadiRec, NewuserSec), QV_FIELD(TZaveVadiRec, MonitorType),
          QV_FIELD(TZaveVadiRec, CloseOption), QV_FIELD(TZaveVadiRec, Network),
          QV_FIELD(TZaveVadiRec, DatabaseMode), QV_FIELD(TZaveVadiRec, ScreenBlankMode),
          QV_FIELD(TZaveVadiRec, ScrollBackBuffer), QV_FIELD(TZaveVadiRec, ExtLtr),
          QV_FIELD(TZaveVadiRec, ExtUpBatch), QV_FIELD(TZaveVadiRec, ExtDnBatch),
          QV_FIELD(TZaveVadiRec, ExtName), QV_BOOL_FIELD(TZaveVadiRec, ExtBatchDriven),
          QV_FIELD(TZaveVadiRec, ExtraMemForOverlay), QV_FIELD(TZaveVadiRec, NodeId),
          QV_FIELD(TZaveVadiRec, SecTries), QV_FIELD(TZaveVadiRec, MaxFileAreas),
          QV_FIELD(TZaveVadiRec, MaxConfAreas), QV_FIELD(TZaveVadiRec, FirstCallLimit),
          QV_FIELD(TZaveVadiRec, MqFlags), QV_FIELD(TZaveVadiRec, DateFormat),
          QV_FIELD(TZaveVadiRec, TimeFormat), QV_FIELD(TZaveVadiRec, Unused),
          QV_FIELD(TZaveVadiRec, FlexEventInactivity), QV_FIELD(TZaveVadiRec, FlexEventForceTime),
          QV_FIELD(TZaveVadiRec, LockDriveTable), QV_FIELD(TZaveVadiRec, DefaultExt),
          QV_FIELD(TZaveVadiRec, ThumbNailFile), QV_FIELD(TZaveVadiRec, ConsolePassword),
          QV_FIELD(TZaveVadiRec, ConsoleSec), QV_FIELD(TZaveVadiRec, ChangePhone),
          QV_FIELD(TZaveVadiRec, ChangeAlias), QV_FIELD(TZaveVadiRec, ChangeBDate),
          QV_FIELD(TZaveVadiRec, SwapMethod), QV_FIELD(TZaveVadiRec, Packer), QV_FIELD(TZaveVadiRec, ZXCity),
          QV_FIELD(TZaveVadiRec, ZXFlags), QV_FIELD(TZaveVadiRec, PreScanArea),
          QV_FIELD(TZaveVadiRec, SavePacketLevel), QV_FIELD(TZaveVadiRec, ZXMaxPerBaud),
          QV_FIELD(TZaveVadiRec, ZXExcludeBulls), QV_FIELD(TZaveVadiRec, MaxChannelSize),
          QV_FIELD(TZaveVadiRec, ChatTimeOut), QV_FIELD(TZaveVadiRec, TalkTimeOut),
          QV_FIELD(TZaveVadiRec, ChatWaitTime), QV_FIELD(TZaveVadiRec, ChatModerate),
          QV_FIELD(TZaveVadiRec, ChatFlags), QV_FIELD(TZaveVadiRec, ModemProfile),
          QV_FIELD(TZaveVadiRec, HoldOverlay), QV_FIELD(TZaveVadiRec, DupUserLevel),
          QV_FIELD(TZaveVadiRec, RipMode), QV_FIELD(TZaveVadiRec, Reserved))

QV_RECORD(TUserRec, QV_FIELD(TUserRec, Status), QV_FIELD(TUserRec, UserName), QV_FIELD(TUserRec, From),
          QV_FIELD(TUserRec, Password), QV_FIELD(TUserRec, UserID), QV_FIELD(TUserRec, PhoneNumber),
          QV_FIELD(TUserRec, DataNumber), QV_FIELD(TUserRec, FaxNumber), QV_FIELD(TUserRec, ComputerType),
          QV_FIELD(TUserRec, SecLevel), QV_FIELD(TUserRec, Secondary), QV_FIELD(TUserRec, Company),
          QV_FIELD(TUserRec, Address1), QV_FIELD(TUserRec, Address2), QV_FIELD(TUserRec, City),
          QV_FIELD(TUserRec, State), QV_FIELD(TUserRec, Zip), QV_FIELD(TUserRec, Country),
          QV_FIELD(TUserRec, Title), QV_FIELD(TUserRec, Alias), QV_FIELD(TUserRec, NovellName),
          QV_FIELD(TUserRec, Language), QV_FIELD(TUserRec, Comment), QV_FIELD(TUserRec, Sex),
          QV_FIELD(TUserRec, Editor), QV_FIELD(TUserRec, MorePrompt), QV_FIELD(TUserRec, Xpert),
          QV_FIELD(TUserRec, TransferMethod), QV_FIELD(TUserRec, ScreenDisplay),
          QV_FIELD(TUserRec, FileDisplay), QV_FIELD(TUserRec, MsgDisplay), QV_FIELD(TUserRec, LinesPerPage),
          QV_FIELD(TUserRec, LastCall), QV_FIELD(TUserRec, LastNewFiles), QV_DAY_FIELD(TUserRec, ExpireDate),
          QV_DAY_FIELD(TUserRec, MemoDate), QV_DAY_FIELD(TUserRec, UserSince),
          QV_DAY_FIELD(TUserRec, BirthDate), QV_FIELD(TUserRec, ActiveConf), QV_FIELD(TUserRec, MsgsWritten),
          QV_FIELD(TUserRec, Uploads), QV_FIELD(TUserRec, Downloads), QV_FIELD(TUserRec, TimesOn),
          QV_FIELD(TUserRec, TimeLeft), QV_FIELD(TUserRec, UFlags), QV_FIELD(TUserRec, DailyDL),
          QV_FIELD(TUserRec, DailyDK), QV_FIELD(TUserRec, TotalUK), QV_FIELD(TUserRec, TotalDK),
          QV_FIELD(TUserRec, MinutesLogged), QV_FIELD(TUserRec, SubScriptionBalance),
          QV_FIELD(TUserRec, NetMailBalance), QV_FIELD(TUserRec, ReservedByte), QV_FIELD(TUserRec, ZXPacket),
          QV_FIELD(TUserRec, ZXPacker), QV_FIELD(TUserRec, ZXMaxPerConf), QV_FIELD(TUserRec, ZXMaxPerPacket),
          QV_FIELD(TUserRec, ZXMaxAttachSize), QV_FIELD(TUserRec, UserConfData), QV_FIELD(TUserRec, Reserved))

QV_RECORD(TNodeInfo, QV_FIELD(TNodeInfo, Security), QV_FIELD(TNodeInfo, NodeStatus),
          QV_FIELD(TNodeInfo, UserStatus), QV_FIELD(TNodeInfo, SysWindow), QV_FIELD(TNodeInfo, CallersName),
          QV_FIELD(TNodeInfo, From), QV_FIELD(TNodeInfo, PrevCaller), QV_FIELD(TNodeInfo, UserID),
          QV_FIELD(TNodeInfo, BaudRate), QV_FIELD(TNodeInfo, TimeCalled), QV_FIELD(TNodeInfo, PrevLogOff),
          QV_FIELD(TNodeInfo, TimeOff), QV_FIELD(TNodeInfo, RequestNode), QV_FIELD(TNodeInfo, CallerNumber),
          QV_FIELD(TNodeInfo, nFlags), QV_FIELD(TNodeInfo, QuoteIndex), QV_FIELD(TNodeInfo, LowestBaud),
          QV_FIELD(TNodeInfo, CurStatus), QV_FIELD(TNodeInfo, NumberOfCalls), QV_FIELD(TNodeInfo, LockConf1),
          QV_FIELD(TNodeInfo, LockConf2), QV_FIELD(TNodeInfo, Reserved))

QV_RECORD(TMasterInfo, QV_FIELD(TMasterInfo, VersionId), QV_FIELD(TMasterInfo, ActiveNodes),
          QV_FIELD(TMasterInfo, TotalCalls), QV_FIELD(TMasterInfo, TotalUsers),
          QV_FIELD(TMasterInfo, TotalFiles), QV_FIELD(TMasterInfo, TotalMessages),
          QV_FIELD(TMasterInfo, TempCalls), QV_FIELD(TMasterInfo, TempMsgs),
          QV_FIELD(TMasterInfo, TempDownloads), QV_FIELD(TMasterInfo, TempUploads),
          QV_FIELD(TMasterInfo, ReservedWords), QV_FIELD(TMasterInfo, TempReset),
          QV_FIELD(TMasterInfo, HighestUserId), QV_FIELD(TMasterInfo, ChatCount),
          QV_FIELD(TMasterInfo, Reserved))

QV_RECORD(TLangDesc, QV_FIELD(TLangDesc, Language), QV_FIELD(TLangDesc, Description),
          QV_FIELD(TLangDesc, YesChar), QV_FIELD(TLangDesc, NoChar))

QV_RECORD(TMsgHeader, QV_FIELD(TMsgHeader, MagicNumber), QV_FIELD(TMsgHeader, MsgNumber),
          QV_FIELD(TMsgHeader, Orig), QV_FIELD(TMsgHeader, OrigTitle), QV_FIELD(TMsgHeader, OrigUserID),
          QV_FIELD(TMsgHeader, Dest), QV_FIELD(TMsgHeader, DestTitle), QV_FIELD(TMsgHeader, DestUserID),
          QV_FIELD(TMsgHeader, Subject), QV_FIELD(TMsgHeader, Network), QV_FIELD(TMsgHeader, MsgTime),
          QV_FIELD(TMsgHeader, ReadTime), QV_FIELD(TMsgHeader, mFlags), QV_FIELD(TMsgHeader, Reference),
          QV_FIELD(TMsgHeader, FidoFrom), QV_FIELD(TMsgHeader, FidoTo), QV_FIELD(TMsgHeader, MsgBytes),
          QV_FIELD(TMsgHeader, InternalAttach), QV_FIELD(TMsgHeader, ExternalAttach),
          QV_FIELD(TMsgHeader, PrevUnread), QV_FIELD(TMsgHeader, NextUnread), QV_FIELD(TMsgHeader, FidoFlags),
          QV_FIELD(TMsgHeader, Cost), QV_FIELD(TMsgHeader, Reserved))

#undef QV_RECORD
#undef QV_ENUM
#undef QV_V
#undef QV_TIME_FIELD
#undef QV_DAY_FIELD
#undef QV_BOOL_FIELD
#undef QV_FIELD

constexpr RecordType kRecordTypes[] = {
    {"user", &kTUserRecDesc, &kTUserRecDesc},
    {"config", &kTZaveVadiRecDesc, &kTZaveVadiRecDesc},
    {"modem", &kTModemProfileDesc, &kTModemProfileDesc},
    {"node", &kTMasterInfoDesc, &kTNodeInfoDesc},
    {"lang", &kTLangDescDesc, &kTLangDescDesc},
    {"msghdr", &kTMsgHeaderDesc, &kTMsgHeaderDesc},
};

// Kept by hand: a new QV_RECORD must be entered here as well, or the checks that go through
// AllRecordDescs pass it by. Unlike kRecordTypes it also holds the layouts that have no
// command-line name of their own, such as TFidoAddress.
constexpr const RecordDesc* kAllDescs[] = {
    &kDateTimeRecDesc,     &kTFidoAddressDesc,  &kTPackerRecDesc,   &kZXBaudLimitRecDesc,
    &kTExcludeBullRecDesc, &kTModemProfileDesc, &kTZaveVadiRecDesc, &kTUserRecDesc,
    &kTNodeInfoDesc,       &kTMasterInfoDesc,   &kTLangDescDesc,    &kTMsgHeaderDesc,
};

}  // namespace

// Compares names exactly, case included, so "password" does not find "Password". Null means there
// is no such field, which the JSON build reports as an error with the path of the key.
const FieldDesc* RecordDesc::Find(std::string_view field_name) const {
  for (const FieldDesc& f : fields) {
    if (f.name == field_name) return &f;
  }
  return nullptr;
}

// The size of the first record stands for the whole file. That holds as long as both layouts of a
// type are equally large, which matters for "node", the one type here that pairs two different
// records, TMasterInfo and TNodeInfo.
std::size_t RecordType::record_size() const { return first->size; }

std::span<const RecordType> RecordTypes() { return kRecordTypes; }

// Gives null for an unknown name, so the result must be tested before use. For "node" the entry
// found yields the TMasterInfo table at index 0 and the TNodeInfo table from index 1 on.
const RecordType* FindRecordType(std::string_view name) {
  for (const RecordType& t : kRecordTypes) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// A span of pointers into constant tables; it can be kept for as long as the program runs.
std::span<const RecordDesc* const> AllRecordDescs() { return kAllDescs; }

}  // namespace qv::tool
