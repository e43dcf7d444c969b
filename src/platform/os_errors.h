// Linux errno values as the DOS error codes the program knows. Which code a
// DOS call would give depends on the call (an I/O error is a read fault when
// reading, a write fault when writing), so the caller names what it was doing.
//
// ENOENT is left to the caller when the answer is "file" or "path" not found
// depending on whether the directory exists: that takes a look at the disk.
#pragma once

namespace qv::platform {

enum class OsCall { kOpen, kCreate, kRead, kWrite, kSeek, kTruncate, kLock, kSync, kDirectory, kOther };

int DosErrorFromErrno(int err, OsCall call);

}  // namespace qv::platform
