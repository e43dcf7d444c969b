// The shared files and databases of a visit: the ISAM engine, FILELOCK.DAT,
// the caller's security profile (UserSec), the user wrapper, the prompt
// file, the capture file and the user database, opened together at start-up
// (and again after a DOS shell) and closed together at shutdown.
//
// Invariant: DoorStub().DBOpen is true exactly between a completed
// OpenAllFiles and the next CloseAllFiles; calling either twice is harmless.
// NODEINFO.DAT is not among them: it stays open until the program ends.
//
// Must never: report a failure by returning; every failure here ends the
// program (ISAM start-up problems with exit code 0, as the BBS expects of a
// door that cannot start, everything else through the fatal error paths).
#pragma once

namespace qv {

inline constexpr int kIsamHandles = 50;
inline constexpr int kFileLockDrives = 26;

void InitializeBtree();
// FromDoor is true in every call of this program; LoadConfZeroByDefault has
// no effect here.
void OpenAllFiles(bool FromDoor, bool LoadConfZeroByDefault);
void CloseAllFiles(bool FromDoor);

}  // namespace qv
