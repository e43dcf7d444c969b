// The smaller shared records: a language entry of LANGDESC.DAT and the
// sub-records embedded in the system configuration (archivers, offline-mail
// limits and exclusions).
//
// The layouts are shared with the BBS and its other programs; never change
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"
#include "records/qvtype_basic.h"

namespace qv {

#pragma pack(push, 1)

// TLangDesc: one language of LANGDESC.DAT, 85 bytes.
//   off size field
//     0    9 Language     string, max 8: selects the prompt file; empty = default prompts
//     9   74 Description  string, max 73
//    83    1 YesChar      answer letter for yes
//    84    1 NoChar       answer letter for no
struct TLangDesc {
  PString<8> Language;
  PString<73> Description;
  char YesChar{};
  char NoChar{};
};
static_assert(sizeof(TLangDesc) == 85);
static_assert(offsetof(TLangDesc, Language) == 0);
static_assert(offsetof(TLangDesc, Description) == 9);
static_assert(offsetof(TLangDesc, YesChar) == 83);
static_assert(offsetof(TLangDesc, NoChar) == 84);

// TPackerRec: one archiver of the configuration, 136 bytes.
//   off size field
//     0    1 Letter
//     1   31 Description      string, max 30
//    32    4 Extension        string, max 3
//    36    9 PackerExe        string, max 8
//    45   41 PackerCmdLine    string, max 40
//    86    9 UnpackerExe      string, max 8
//    95   41 UnpackerCmdLine  string, max 40
struct TPackerRec {
  char Letter{};
  PString<30> Description;
  PString<3> Extension;
  PString<8> PackerExe;
  PString<40> PackerCmdLine;
  PString<8> UnpackerExe;
  PString<40> UnpackerCmdLine;
};
static_assert(sizeof(TPackerRec) == 136);
static_assert(offsetof(TPackerRec, Letter) == 0);
static_assert(offsetof(TPackerRec, Description) == 1);
static_assert(offsetof(TPackerRec, Extension) == 32);
static_assert(offsetof(TPackerRec, PackerExe) == 36);
static_assert(offsetof(TPackerRec, PackerCmdLine) == 45);
static_assert(offsetof(TPackerRec, UnpackerExe) == 86);
static_assert(offsetof(TPackerRec, UnpackerCmdLine) == 95);

// ZXBaudLimitRec: offline-mail limits for one connect speed, 4 bytes.
//   off size field
//     0    2 MaxPacket
//     2    2 MaxConf
struct ZXBaudLimitRec {
  std::uint16_t MaxPacket{};
  std::uint16_t MaxConf{};
};
static_assert(sizeof(ZXBaudLimitRec) == 4);
static_assert(offsetof(ZXBaudLimitRec, MaxPacket) == 0);
static_assert(offsetof(ZXBaudLimitRec, MaxConf) == 2);

// TExcludeBullRec: a bulletin left out of offline-mail packets, 4 bytes.
//   off size field
//     0    2 Conference
//     2    2 BullNumber
struct TExcludeBullRec {
  std::uint16_t Conference{};
  std::uint16_t BullNumber{};
};
static_assert(sizeof(TExcludeBullRec) == 4);
static_assert(offsetof(TExcludeBullRec, Conference) == 0);
static_assert(offsetof(TExcludeBullRec, BullNumber) == 2);

#pragma pack(pop)

}  // namespace qv
