/*
 * Builds the "PATH: reason" texts and keeps, per thread, the last failure that file code reported.
 * File operations clear the note, then record a native path and errno when they fail;
 * FileErrorDetail later reads it back. It prefers that errno to one derived from the DOS code,
 * because several errno values collapse into one code.
 */
#include "platform/path_reason.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace qv::platform {

namespace {

thread_local OsErrorNote t_last_os_error;

// strerror_r comes in two shapes, by the feature macros in force.
[[maybe_unused]] std::string StrerrorText(const char* text, const char*) { return text; }
// Overload resolution on strerror_r's return type picks the shape: the int form fills the buffer,
// and a nonzero result gives an empty text, which ErrnoReason turns into "error N".
[[maybe_unused]] std::string StrerrorText(int rc, const char* buf) { return rc == 0 ? buf : ""; }

}  // namespace

std::string PathReason(std::string_view path, std::string_view reason) {
  std::string s(path);
  s += ": ";
  s += reason;
  return s;
}

std::string ErrnoReason(int err) {
  char buf[256] = {};
  const std::string text = StrerrorText(::strerror_r(err, buf, sizeof buf), buf);
  return text.empty() ? "error " + std::to_string(err) : text;
}

std::string PathErrno(std::string_view path, int err) { return PathReason(path, ErrnoReason(err)); }

// Not an exact inverse of DosErrorFromErrno: EISDIR becomes kDosAccessDenied there, which comes
// back here as EACCES.
int ErrnoFromDosError(int dos_code) {
  switch (dos_code) {
    case kDosInvalidFunction:
      return EINVAL;
    case kDosFileNotFound:
    case kDosPathNotFound:
      return ENOENT;
    case kDosTooManyOpenFiles:
      return EMFILE;
    case kDosAccessDenied:
      return EACCES;
    case kDosInvalidAccess:  // an open mode DOS does not know
      return EINVAL;
    case kDosInvalidHandle:
      return EBADF;
    case kDosInsufficientMemory:
      return ENOMEM;
    case kDosCurrentDirectory:
      return EBUSY;
    case kDosNotSameDevice:
      return EXDEV;
    case kDosWriteProtected:
      return EROFS;
    case kDosDriveNotReady:
      return ENXIO;
    case kDosSeekError:
      return EINVAL;
    case kDosWriteFault:
    case kDosReadFault:
    case kDosGeneralFailure:
      return EIO;
    case kDosSharingViolation:
    case kDosLockViolation:
      return ENOLCK;
    case kDosFileExists:
      return EEXIST;
    case kDosDiskFull:
      return ENOSPC;
    default:
      return 0;
  }
}

const OsErrorNote& LastOsError() { return t_last_os_error; }

void NoteOsError(std::string_view native_path, int err) {
  // A 5000-byte path keeps its first 4096 bytes, with no terminator, so path_len alone marks the
  // end.
  const std::size_t n = std::min(native_path.size(), sizeof t_last_os_error.path);
  std::memcpy(t_last_os_error.path, native_path.data(), n);
  t_last_os_error.path_len = n;
  t_last_os_error.err = err;
}

void ClearOsError() {
  // The old path bytes may stay, since a zero length hides them.
  t_last_os_error.path_len = 0;
  t_last_os_error.err = 0;
}

std::string FileErrorDetail(std::string_view dos_path, int dos_code) {
  std::string native = CurrentFs().ToNative(dos_path);
  if (native.empty()) native.assign(dos_path);
  const OsErrorNote& note = LastOsError();
  // The path must match in full, so a note about another file, or one that was cut, falls through
  // to the DOS code.
  if (note.err != 0 && note.native_path() == native) return PathErrno(native, note.err);
  if (const int err = ErrnoFromDosError(dos_code)) return PathErrno(native, err);
  if (dos_code == kShortReadCode) return PathReason(native, "the file ends before the data asked for");
  return PathReason(native, "DOS error " + std::to_string(dos_code));
}

}  // namespace qv::platform
