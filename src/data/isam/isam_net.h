// Network locking and save mode of ISAM file blocks: the module behind the
// engine's IsamNetHooks (isam_net_hooks.h).
//
// Several workstations (BBS nodes, each a process on this or another machine)
// open one file block at once. They coordinate only through byte-range locks
// on the block's dialog file and through the flag sets in it; the same file
// holds the save-mode journal of before-images.
//
// Invariants of the protocol (every workstation keeps them, and the files
// other programs write rely on them):
//  1. Workstation w (1..250) holds the one byte at 2147483647 - w of the
//     dialog file for as long as it has the block open; a number is never
//     held twice, and a dead process's number is free again at once (its
//     locks vanish with it).
//  2. Nobody reads the block's files without holding a part of the flag-set
//     area (offsets 3 .. 3 + DiaLenM3): a reader its own slot, for one
//     operation; a writer the whole area, from BTLockFileBlock to
//     BTUnLockFileBlock; an opener bytes 3 .. 3 + NrOfWS. So a reader never
//     sees a writer's half-done change and never waits longer than 768 ms.
//  3. Before a writer releases the area it has written every change it made
//     and or-ed a flag set naming what changed (bit 0 data header, bit k key
//     k, bit NrOfKeys + 1 "anything") into every other workstation's slot. A
//     writer that buffered nothing sends nothing.
//  4. A reader consumes its slot at its next operation: it reloads exactly the
//     information records named there and drops the pages of the keys named
//     there, never writing them; a key position taken before is then re-found
//     from the caller's last key. If that fails, ReloadAll makes the next
//     operation reload everything.
//  5. Save mode: the unit a crash undoes is the transaction, a lock period
//     (BTLockFileBlock to BTUnLockFileBlock, with or without a network) or,
//     outside one, a single modifying operation. Before a page, an
//     information record or a live data slot of the block changes for the
//     first time in the transaction, its image from the start of the
//     transaction is journaled: once, so that the entries restore that state
//     in any order. The journal is made durable (Sync) before any page,
//     record or free slot it describes is written over. A slot taken from a
//     free chain comes back through the SFF link of an information-record
//     entry; a data slot live at the start keeps its bytes behind the
//     journal's end entry (readers of the format stop there) and is written
//     only at the commit.
//  6. A transaction ends with its pages, records and data slots written and
//     committed and the journal cut back to one byte, or with the journal
//     applied so that the files hold the state from its start. A journal
//     that could not be applied stays in the dialog file until an opener or
//     a reader applies it; nothing overwrites it.
//  7. While the word at offset 1 of the dialog file is not 2000 the flag sets
//     are not valid: whoever finds that applies the journal and rewrites all
//     flag sets as all ones, holding the whole area.
//  8. A missing dialog file is created exclusively: of two first openers one
//     creates it and the other opens that file; nobody ever cuts a dialog
//     file that another workstation may have written into.
//  9. Without save mode the modification mark is 0 whenever nobody holds the
//     whole area. A writer that finds it 1 when it takes the area (it has
//     buffered nothing itself) refuses the lock with 10010 and leaves it: a
//     writer died in its lock period with its pages half written. A
//     workstation whose operation finds the block damaged (10170) sets the
//     mark while it still holds its part of the area, and never clears it.
#pragma once

#include "data/isam/isam_net_hooks.h"

namespace qv {

// The module's hooks object (one per process).
IsamNetHooks& IsamNetModule();
// Installs the module as the engine's hooks (after BTInitIsam, and again
// after every IsamResetEngine, which removes them).
void IsamInstallNetModule();

}  // namespace qv
