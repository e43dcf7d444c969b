// Module qvauto.
// The pool of automatically assigned node numbers, AUTONODE.DAT in the BBS
// home directory: one byte per node number (byte k - 1 for node k, nodes 1
// to 250), no header. Other programs of the BBS create and fill the file.
//
// Every program that changes the file holds a byte-range lock on its first
// byte from before the first read until before the close, so one run's
// search and mark is indivisible across nodes and two runs never take the
// same number. Lock and sharing conflicts are waited out for about 20
// seconds (20 retries, 1 second apart), then fatal.
//
// Must never: change bits other than anInUse (SetPoolMember, the sysop's
// own change, sets anCanAutoAssign), or open the file for a run whose node
// number did not come from the pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file_system.h"

namespace qv {

// Bits of an AUTONODE.DAT byte. Stored in the file; never change.
inline constexpr std::uint8_t anCanAutoAssign = 1;  // the number belongs to the pool
inline constexpr std::uint8_t anInUse = 2;          // the number is taken

inline constexpr int kAutoNodes = 250;
inline constexpr std::uint8_t kAutoNodeRetries = 20;
inline constexpr std::int32_t kAutoNodeRetryDelayMs = 1000;

// The retry rule for a DOS error code: access denied (5) waits a second and
// asks for another try (false) until Retries reaches 20, which is fatal;
// any other code, 0 included, is done (true).
bool DosRetry(std::uint8_t& Retries, int ErrCode);
// Locks or unlocks a byte range, retrying for about 20 seconds; fatal when
// it still fails. A lock spends the pauses waiting on the lock itself, so a
// range another node releases is taken at once.
void LockFilePrim(platform::File& file, std::int32_t LockPosition, std::int32_t LockLength, bool Lock);

// Takes the first free number of the pool into Node and marks it taken
// (gfAutoNodeInUse). When none is free, shows the "No nodes available"
// screen, waits for a key and ends the program with exit code 0.
bool GetNextAutoNode(std::uint8_t& Node);
// Gives NodeId back to the pool, only when this run took it from there.
void RestoreAutoNode(std::uint8_t NodeId);

// The pool as the BBS side keeps it, for a program that hands pool numbers
// to callers and starts the door with a fixed node (a launcher), under the
// same lock and with the same fatal errors as the door's own operations.
// TakePoolNode is GetNextAutoNode without the screen and without marking the
// run: false when no number is free. ReturnPoolNode clears anInUse of one
// number whoever took it.
bool TakePoolNode(std::uint8_t& Node);
void ReturnPoolNode(std::uint8_t Node);
// Puts a number into the pool or takes it out (anCanAutoAssign), creating
// AUTONODE.DAT with 250 empty bytes when there is none and filling a short
// file with empty bytes up to the number. Its anInUse bit is left alone.
void SetPoolMember(std::uint8_t Node, bool InPool);
// The byte of a number; nullopt when there is no AUTONODE.DAT or the file
// ends before it. Reads without the lock: only for looking.
std::optional<std::uint8_t> PeekPoolByte(std::uint8_t Node);

}  // namespace qv
