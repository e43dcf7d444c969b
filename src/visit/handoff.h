// The visit hand-off files in the node work directory (NodeDir): the BBS
// leaves SYSINFO.DAT (a DOS text file, one value a line) and USERREC.BIN
// (one TUserRec) for the door, which takes the visit over from them at
// start-up and hands it back through them at shutdown.
//
// Lines of SYSINFO.DAT the door reads: 2 speed or LOCAL, 3 data bits, 4
// terminal, 7 banked minutes, 16 type-ahead, 18 language, 19 last-new-files
// mark. Lines it rewrites: 6 (minutes, plus the time added while in the
// door), 10 ("N"), 16 (what is left of the type-ahead) and 19. Every other
// line, and the number of lines, is handed back as it came.
//
// Both are written back under a temporary name of their own (SYSINFO.$$$,
// USERREC.$$$, or STEM.$01.. past a leftover that cannot be removed),
// created exclusively, and then put in the place of the old file in one
// step. A hand-back that fails calls the main flow's CancelMessage (a
// VisitHooks slot) before its fatal error.
//
// Must never: leave SYSINFO.DAT half-written, or hand back a USERREC.BIN
// that is not one whole record; let a file an earlier run left behind stop
// the hand-back; or end the run with the message addressed when the charge
// did not reach USERREC.BIN.
#pragma once

#include <cstdint>
#include <string>

#include "records/qvtype_basic.h"

namespace qv {

inline constexpr std::size_t kSysInfoLineMax = 255;  // longer lines the door reads are cut
inline constexpr int kSysInfoLinesRead = 19;

// SYSINFO.DAT into the visit state; then OrigTimeOff := NInfo.TimeOff.
// Without SYSINFO.DAT the door was started by hand: the help hint goes to
// the standard output and the program ends with exit code 1.
void ReadSysInfo();
// USERREC.BIN into User; fatal when missing or shorter than one record.
void ReadUserInfo();
// SYSINFO.DAT updated (nothing happens when it is missing); fatal errors
// leave the old file in place and cancel the message first.
void WriteSysInfo();
// USERREC.BIN rewritten from User; as WriteSysInfo on failure.
void WriteUserInfo();

// The signed difference t - u in seconds.
std::int32_t Diff(const DateTimeRec& t, const DateTimeRec& u);


}  // namespace qv
