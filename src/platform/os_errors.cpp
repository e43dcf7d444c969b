#include "platform/os_errors.h"

#include <cerrno>

#include "platform/file_system.h"

namespace qv::platform {

int DosErrorFromErrno(int err, OsCall call) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      // A missing file when the call names a file, a missing path otherwise;
      // callers that can tell the two apart look at the parent first.
      return (call == OsCall::kOpen) ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
    case EAGAIN:  // a lock held through another open
      return kDosAccessDenied;
    case EEXIST:
      return kDosFileExists;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosInsufficientMemory;
    case ENOLCK:
      return kDosLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EROFS:
      return kDosWriteProtected;
    case EXDEV:
      return kDosNotSameDevice;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDosDriveNotReady;
    case EINVAL:
    case EOVERFLOW:
      return call == OsCall::kSeek ? kDosSeekError : kDosInvalidFunction;
    case EIO:
      if (call == OsCall::kRead) return kDosReadFault;
      if (call == OsCall::kWrite || call == OsCall::kSync || call == OsCall::kTruncate) return kDosWriteFault;
      return kDosGeneralFailure;
    default:
      return kDosGeneralFailure;
  }
}

}  // namespace qv::platform
