// TMsgHeader: the message header the BBS leaves in REZIVEZO.DAT, 348 bytes.
// The door changes only FidoFrom and FidoTo; every other byte, the ones past
// each string's length and Reserved included, goes back exactly as read.
//
// The layout is the BBS's; never change it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"
#include "records/qvtype_basic.h"

namespace qv {

// mFlags bits as the BBS defines them. Stored in message headers; never change.
inline constexpr std::uint16_t mfPrivate = 1;
inline constexpr std::uint16_t mfReceiveable = 2;
inline constexpr std::uint16_t mfReceived = 4;
inline constexpr std::uint16_t mfReceipt = 8;
inline constexpr std::uint16_t mfCarboned = 16;
inline constexpr std::uint16_t mfForwarded = 32;
inline constexpr std::uint16_t mfEchoFlag = 64;
inline constexpr std::uint16_t mfHasReplies = 256;
inline constexpr std::uint16_t mfDeleted = 512;
inline constexpr std::uint16_t mfTagged = 1024;
inline constexpr std::uint16_t mfSent = 2048;

#pragma pack(push, 1)

//   off size field
//     0    4 MagicNumber     passed through
//     4    2 MsgNumber
//     6   71 Orig            string, max 70: sender's name
//    77   11 OrigTitle       string, max 10
//    88    4 OrigUserID
//    92   71 Dest            string, max 70: addressee's name
//   163   11 DestTitle       string, max 10
//   174    4 DestUserID
//   178   71 Subject         string, max 70
//   249    9 Network         string, max 8
//   258    6 MsgTime         DateTimeRec
//   264    6 ReadTime        DateTimeRec
//   270    2 mFlags          mf... bits
//   272    2 Reference       message replied to
//   274    8 FidoFrom        TFidoAddress: written by the door
//   282    8 FidoTo          TFidoAddress: written by the door
//   290    2 MsgBytes        length of the message text
//   292   13 InternalAttach  string, max 12
//   305   13 ExternalAttach  string, max 12
//   318    2 PrevUnread
//   320    2 NextUnread
//   322    2 FidoFlags
//   324    4 Cost            passed through (the door does not fill it)
//   328   20 Reserved        passed through
struct TMsgHeader {
  std::int32_t MagicNumber{};
  std::uint16_t MsgNumber{};
  PString<70> Orig;
  PString<10> OrigTitle;
  std::int32_t OrigUserID{};
  PString<70> Dest;
  PString<10> DestTitle;
  std::int32_t DestUserID{};
  PString<70> Subject;
  PString<8> Network;
  DateTimeRec MsgTime;
  DateTimeRec ReadTime;
  std::uint16_t mFlags{};
  std::uint16_t Reference{};
  TFidoAddress FidoFrom;
  TFidoAddress FidoTo;
  std::uint16_t MsgBytes{};
  PString<12> InternalAttach;
  PString<12> ExternalAttach;
  std::uint16_t PrevUnread{};
  std::uint16_t NextUnread{};
  std::uint16_t FidoFlags{};
  std::int32_t Cost{};
  std::uint8_t Reserved[20]{};
};

#pragma pack(pop)

static_assert(sizeof(TMsgHeader) == 348);
static_assert(offsetof(TMsgHeader, MagicNumber) == 0);
static_assert(offsetof(TMsgHeader, MsgNumber) == 4);
static_assert(offsetof(TMsgHeader, Orig) == 6);
static_assert(offsetof(TMsgHeader, OrigTitle) == 77);
static_assert(offsetof(TMsgHeader, OrigUserID) == 88);
static_assert(offsetof(TMsgHeader, Dest) == 92);
static_assert(offsetof(TMsgHeader, DestTitle) == 163);
static_assert(offsetof(TMsgHeader, DestUserID) == 174);
static_assert(offsetof(TMsgHeader, Subject) == 178);
static_assert(offsetof(TMsgHeader, Network) == 249);
static_assert(offsetof(TMsgHeader, MsgTime) == 258);
static_assert(offsetof(TMsgHeader, ReadTime) == 264);
static_assert(offsetof(TMsgHeader, mFlags) == 270);
static_assert(offsetof(TMsgHeader, Reference) == 272);
static_assert(offsetof(TMsgHeader, FidoFrom) == 274);
static_assert(offsetof(TMsgHeader, FidoTo) == 282);
static_assert(offsetof(TMsgHeader, MsgBytes) == 290);
static_assert(offsetof(TMsgHeader, InternalAttach) == 292);
static_assert(offsetof(TMsgHeader, ExternalAttach) == 305);
static_assert(offsetof(TMsgHeader, PrevUnread) == 318);
static_assert(offsetof(TMsgHeader, NextUnread) == 320);
static_assert(offsetof(TMsgHeader, FidoFlags) == 322);
static_assert(offsetof(TMsgHeader, Cost) == 324);
static_assert(offsetof(TMsgHeader, Reserved) == 328);

}  // namespace qv
