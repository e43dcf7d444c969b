// The small building blocks of the BBS's shared records: the time stamp, the
// FidoNet address, and every one-byte enumeration the records hold.
//
// These layouts are embedded in files that the BBS and its other programs
// write; never change a size, an offset or the order of an enumeration.
// Enumerations have a fixed one-byte underlying type, so a record holding an
// ordinal this program does not know is still read and written back as is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dates.h"
#include "platform/pstring.h"

namespace qv {

#pragma pack(push, 1)

// DateTimeRec: the BBS's time stamp, 6 bytes.
//   off size field
//     0    2 D    day number, 0 = 1 January 1900; 65535 = no date
//     2    4 T    seconds since midnight, 0..86399; -1 = no time
// The record itself belongs to the date services; the BBS's records embed it.
using DateTimeRec = platform::DateTimeRec;
static_assert(sizeof(DateTimeRec) == 6);

// TFidoAddress: a FidoNet address as message headers store it, 8 bytes.
//   off size field
//     0    2 Zone
//     2    2 Net
//     4    2 Node
//     6    2 Point
struct TFidoAddress {
  std::uint16_t Zone{};
  std::uint16_t Net{};
  std::uint16_t Node{};
  std::uint16_t Point{};
};
static_assert(sizeof(TFidoAddress) == 8);
static_assert(offsetof(TFidoAddress, Zone) == 0);
static_assert(offsetof(TFidoAddress, Net) == 2);
static_assert(offsetof(TFidoAddress, Node) == 4);
static_assert(offsetof(TFidoAddress, Point) == 6);

#pragma pack(pop)

// The nodelist lookup's form of an address. The layout is the header's one,
// byte for byte, so a value of one is a value of the other.
using NodeAddressType = TFidoAddress;

inline bool operator==(const TFidoAddress& a, const TFidoAddress& b) {
  return a.Zone == b.Zone && a.Net == b.Net && a.Node == b.Node && a.Point == b.Point;
}

// A Boolean as records store it: one byte, 0 or 1. Kept as a byte so that any
// other value read from a file survives being written back.
using RecBool = std::uint8_t;

// --- Enumerations: one byte each, ordinals from 0 in the order given. ---

enum TNodeStatus : std::uint8_t {
  nsDown,
  nsUp,
  nsSigningOn,
  nsLoggedIn,
  nsEventProcessing,
  nsRepair,
  nsReceiveFax
};
enum TUserStatus : std::uint8_t {
  usNone,
  usFileTransfer,
  usEnteringMsg,
  usInDoor,
  usInDOS,
  usPChat,
  usDChat
};
enum TSysWindow : std::uint8_t { swNoWindow, swSingleWindow, swOrigWindow, swBigWindow };
enum TSex : std::uint8_t { sUnKnown, sMale, sFemale };
enum TEditor : std::uint8_t { ePrompt, eNormal, eFullScreen };
enum TMorePrompt : std::uint8_t { mpErasePrompt, mpNextLine };
enum TExpertiseLevel : std::uint8_t { elNovice, elRegular, elExpert };
enum TProtocol : std::uint8_t {
  pAll,
  pXmodem,
  pXmodemCRC,
  pYmodem,
  pYmodemG,
  pXmodem1K,
  pXmodem1KG,
  pKermit,
  pZmodem,
  pAscii,
  pExt1,
  pExt2,
  pExt3,
  pExt4,
  pExt5,
  pExt6,
  pExt7,
  pExt8,
  pExt9,
  pExt10
};
enum TScrnDisplay : std::uint8_t { sdNoColor, sdColor, sdRip, sdAuto };
enum TFileDisplay : std::uint8_t { fdSingleLine, fdDoubleLine, fdFull };
enum TMsgDisplay : std::uint8_t { mdScroll, mdClear, mdHeader };
enum TPacketType : std::uint8_t { pText, pQwk };
enum TMonitorType : std::uint8_t { sColor, sMono, sAuto };
enum TSystemAccess : std::uint8_t { cOpen, cClosed, cClosedComment, cClosedQuestionnaire };
enum TNetSupportType : std::uint8_t { NoNet, Novell, MsNet };
enum TDBProtect : std::uint8_t { dbNone, dbMarkMode, dbSaveMode };
enum TScreenBlank : std::uint8_t { sbNone, sbBox, sbBlackOut };
enum TConsoleSec : std::uint8_t { csNone, csPassword, csNoConsole };
enum TSettingSec : std::uint8_t { ssYes, ssMessage, ssNo };
enum TSwapMethod : std::uint8_t { tDisk, tEms, tXms, tNoSwap };
enum TSavePacketLevel : std::uint8_t { plNone, plNetStatus, plAll };
enum TBaudType : std::uint8_t {
  bNone,
  b300,
  b1200,
  b2400,
  b4800,
  b7200,
  b9600,
  b12000,
  b14400,
  b16800,
  b19200,
  b21600,
  b24000,
  b26400,
  b28800,
  b38400,
  b57600,
  b115200
};
enum TModerate : std::uint8_t { mdAll, mdPrivate, mdPublic, mdNone };
enum TOverlayType : std::uint8_t { otDisk, otEms, otXms };
enum TDupUserType : std::uint8_t { duNone, duNoneChk, duAllow };
enum TRipMode : std::uint8_t { trNone, trRip, trRipForced };
enum TAnswer : std::uint8_t { aRing, aResult, aAutoAnswer };
enum TGetBaud : std::uint8_t { gbResult1, gbResult2, gbByCR, gbDTE };
enum TInterface : std::uint8_t { iSerial, iDigiboard, iFossil, iNone };

// Why the visit ends. In memory only; no file holds it.
enum TLogOff : std::uint8_t {
  loNormal,
  loDropCarrier,
  loNoTime,
  loSysopForce,
  loAltMinus,
  loNoActivity,
  loEvent,
  loAtCmd
};

}  // namespace qv
