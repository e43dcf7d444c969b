// The four 32-bit flag words of a visit and the bit sets of shared records.
//
// Every test and change of GlobalFlags, NInfo.nFlags, MqConfig.MqFlags and
// User.UFlags goes through these operations, which act on the visit state
// (visit/visit_state.h). They only change memory: writing a changed record
// back (NODEINFO.DAT, USERREC.BIN) is the caller's business.
#pragma once

#include <cstdint>
#include <span>

namespace qv {

// GlobalFlags bits: the visit's own state, in memory only.
inline constexpr std::int32_t gfLoginSysop = 1;
inline constexpr std::int32_t gfOnLocally = 2;
inline constexpr std::int32_t gfTimeWarning = 4;
inline constexpr std::int32_t gfFullScreenEd = 8;
inline constexpr std::int32_t gfPhoneRang = 16;
inline constexpr std::int32_t gfFastLogin = 32;
inline constexpr std::int32_t gfIdleDrawn = 64;
inline constexpr std::int32_t gfOnlyCrInput = 128;
inline constexpr std::int32_t gfInFileDisp = 256;
inline constexpr std::int32_t gfTimeCheckOff = 512;
inline constexpr std::int32_t gfAutoNodeInUse = 1024;
inline constexpr std::int32_t gfNovellLogin = 2048;
inline constexpr std::int32_t gfAtCmdDisable = 4096;
inline constexpr std::int32_t gfReadingPages = 8192;
inline constexpr std::int32_t gfCaptureActive = 16384;
inline constexpr std::int32_t gfScriptEvent = 32768;
inline constexpr std::int32_t gfKeepLanguage = 65536;
inline constexpr std::int32_t gfUserCmdLogin = 131072;
inline constexpr std::int32_t gfMsgReadPrompt = 262144;
inline constexpr std::int32_t gfCodeDoorRun = 524288;

// ...FlagSet: true when every bit of the mask is set (word and mask = mask).
// ...FlagOn: word := word or mask. ...ClearFlag: word := word and not mask.
// ...ToggleFlag: word := word xor mask.
bool gfFlagSet(std::int32_t mask);
void gfFlagOn(std::int32_t mask);
void gfClearFlag(std::int32_t mask);

bool niFlagSet(std::int32_t mask);
void niFlagOn(std::int32_t mask);
void niClearFlag(std::int32_t mask);
void niToggleFlag(std::int32_t mask);

bool mqFlagSet(std::int32_t mask);
void mqClearFlag(std::int32_t mask);

bool uFlagSet(std::int32_t mask);
void uFlagOn(std::int32_t mask);

// Bit sets: element e is bit (e mod 8) of byte (e div 8), counting from 0.
// An element outside the array is never set, and setting or clearing it
// changes nothing, so a damaged node number cannot write past a record.
bool bsBitIsSet(std::span<const std::uint8_t> array, int element);
void bsSetBit(std::span<std::uint8_t> array, int element);
void bsClearBit(std::span<std::uint8_t> array, int element);

}  // namespace qv
