/*
 * Turns each engine request into calls on the file layer and reduces the outcome to a bool, with
 * the reason for a failure recorded by IsamFail or IsamFailDos. Positioned calls seek first and
 * then transfer or cut, so the two steps depend on the file's current position and nothing may
 * move it between them. IsamDeleteFile alone hands back the raw DOS code.
 */
#include "data/isam/isam_io.h"

#include "data/isam/isam_engine.h"

namespace qv {

using platform::CurrentFs;
using platform::File;

namespace {

// A negative offset is refused before the cast, which would turn -1 into a huge unsigned position.
// The caller picks that code, while a failed seek is mapped as a seek.
bool Position(File& f, std::int64_t offset, std::uint16_t bad_offset_code) {
  if (offset < 0) return IsamFail(bad_offset_code);
  if (const int rc = f.Seek(static_cast<std::uint64_t>(offset)); rc != platform::kDosOk) {
    return IsamFailDos(rc, IsamDosOp::kSeek);
  }
  return true;
}

}  // namespace

bool IsamReadSomeAt(File& f, std::int64_t offset, void* buf, std::size_t n, std::size_t& got) {
  // Cleared first, so a failed seek leaves 0 here and not an old count.
  got = 0;
  if (!Position(f, offset, kIsamReadError)) return false;
  if (const int rc = f.Read(buf, n, got); rc != platform::kDosOk) return IsamFailDos(rc, IsamDosOp::kRead);
  return true;
}

bool IsamReadAt(File& f, std::int64_t offset, void* buf, std::size_t n) {
  std::size_t got = 0;
  if (!IsamReadSomeAt(f, offset, buf, n, got)) return false;
  // 100 bytes asked for at offset 950 of a 1000-byte file give got = 50 and fail, though buf may
  // already be partly overwritten.
  if (got != n) return IsamFail(kIsamReadError);
  return true;
}

bool IsamWriteAt(File& f, std::int64_t offset, const void* buf, std::size_t n) {
  if (!Position(f, offset, kIsamWriteError)) return false;
  if (const int rc = f.Write(buf, n); rc != platform::kDosOk) return IsamFailDos(rc, IsamDosOp::kWrite);
  return true;
}

bool IsamFileSize(File& f, std::int64_t& size) {
  std::uint64_t s = 0;
  if (const int rc = f.Size(s); rc != platform::kDosOk) return IsamFailDos(rc, IsamDosOp::kSeek);
  size = static_cast<std::int64_t>(s);
  return true;
}

// Truncate takes no length and cuts at the current position, so offset becomes the new size:
// offset 1 keeps only byte 0.
bool IsamTruncateAt(File& f, std::int64_t offset) {
  if (!Position(f, offset, kIsamWriteError)) return false;
  if (const int rc = f.Truncate(); rc != platform::kDosOk) return IsamFailDos(rc, IsamDosOp::kWrite);
  return true;
}

bool IsamOpenFile(std::string_view name, bool read_only, bool shared, std::unique_ptr<File>& out,
                  int* dos_error) {
  // Files are never inherited by child processes: the file layer opens every
  // file close-on-exec, so the DOS no-inherit bit is not needed in the mode.
  std::uint8_t mode = read_only ? platform::kOpenRead : platform::kOpenReadWrite;
  if (shared) mode |= platform::kShareDenyNone;
  const int rc = CurrentFs().Open(name, mode, out);
  // Stored on success too, and before the mapping, so the caller can tell apart raw DOS codes.
  if (dos_error) *dos_error = rc;
  if (rc != platform::kDosOk) return IsamFailDos(rc, IsamDosOp::kOpen);
  return true;
}

bool IsamCreateFile(std::string_view name, std::unique_ptr<File>& out) {
  if (const int rc = CurrentFs().Create(name, out); rc != platform::kDosOk) {
    return IsamFailDos(rc, IsamDosOp::kCreate);
  }
  return true;
}

bool IsamCreateNewFile(std::string_view name, std::unique_ptr<File>& out, int* dos_error) {
  const int rc = CurrentFs().CreateNew(name, out);
  if (dos_error) *dos_error = rc;
  if (rc != platform::kDosOk) return IsamFailDos(rc, IsamDosOp::kCreate);
  return true;
}

int IsamDeleteFile(std::string_view name) { return CurrentFs().Delete(name); }

}  // namespace qv
