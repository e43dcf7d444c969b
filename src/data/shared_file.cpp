#include "data/shared_file.h"

#include <limits>

#include "data/isam/isam.h"
#include "data/lock_retry.h"
#include "support/errprocs.h"
#include "data/data_state.h"

namespace qv {
namespace {

// The run-time's code for a read that came back short.
constexpr int kDiskReadError = 100;
// A record range that does not fit the 32-bit offsets DOS works with.
constexpr int kRangeCheckError = 201;
// "Record lock attempt failed": class 2, so a held record is waited for.
constexpr std::uint16_t kRecordLockFailed = 10335;

std::string Named(std::string_view text, std::string_view name) {
  std::string s(text);
  s.append(name);
  return s;
}

// The retry rule with the code a give-up reports.
bool LockRetryPrim(bool retry_wanted, std::string_view name, int give_up_code) {
  QvFileState& st = Data().File;
  if (!retry_wanted) {
    st.Retries = 0;
    st.Cover.Hide();
    return true;
  }
  if (st.Retries >= MaxRetries) LogFatalError(Named("Unable to lock file ", name), give_up_code);
  st.Cover.Show(st.Retries);
  ++st.Retries;
  QvDelay(RandomRetryDelayMs());
  return false;
}

// Byte offset of a record; out of the 32-bit range DOS offsets have is fatal.
std::uint64_t RecordOffset(const FileVar& f, std::int32_t rec_no, std::string_view what) {
  const std::int64_t offset = static_cast<std::int64_t>(rec_no) * f.RecSize;
  if (offset < 0 || offset > std::numeric_limits<std::int32_t>::max()) {
    LogFatalError(Named(what, f.Name), kRangeCheckError);
  }
  return static_cast<std::uint64_t>(offset);
}

// Each operation: repeat the call while the retry rule says so, then any code
// but 0 is fatal.
template <class Call>
void Retried(std::string_view fatal_text, std::string_view name, Call call) {
  int code;
  do {
    code = call();
  } while (!IsDosOkay(code, name));
  if (code != platform::kDosOk) LogFatalError(Named(fatal_text, name), code);
}

void SeekRetried(platform::File& file, std::uint64_t offset, std::string_view name) {
  Retried("Error seeking file ", name, [&] { return file.Seek(offset); });
}

void ReadRetried(platform::File& file, void* buffer, std::size_t count, std::string_view name) {
  Retried("Error reading file ", name, [&] {
    std::size_t got = 0;
    const int code = file.Read(buffer, count, got);
    if (code != platform::kDosOk) return code;
    return got == count ? platform::kDosOk : kDiskReadError;
  });
}

void RequireOpen(const FileVar& f, std::string_view what) {
  // The run-time's "File not open" (103); a caller's slip, not a lock.
  if (!f.IsOpen()) LogFatalError(Named(what, f.Name), 103);
}

}  // namespace

void QvFileState::Reset() {
  Retries = 0;
  Cover = LockCounter{};
  FileMode = platform::kOpenReadWrite;
}

bool IsLockOkayPrim(bool retry_wanted, std::string_view name) {
  return LockRetryPrim(retry_wanted, name, IsamError);
}

bool IsDosOkay(int error_code, std::string_view name) {
  // When the 50 retries run out, the report names what was seen: access denied.
  return LockRetryPrim(error_code == platform::kDosAccessDenied, name, error_code);
}

bool IsFilerOkay(std::string_view name) {
  return IsLockOkayPrim(!IsamOK && IsamErrorClassOf(IsamError) == 2, name);
}

std::string GetFileRecName(const FileVar& f) { return f.Name.substr(0, kMaxFileRecName); }

void OpenFile(FileVar& f, std::string_view name, std::uint16_t rec_size) {
  Data().File.FileMode = ShareMode;
  f.Handle.reset();
  f.Name = std::string(name.substr(0, kMaxFileRecName));
  f.RecSize = rec_size;
  platform::FileSystem& fs = platform::CurrentFs();
  int code;
  do {
    code = fs.Open(f.Name, Data().File.FileMode, f.Handle);
    // A directory under the name is refused as "access denied" too, but no
    // other node holds it: waiting for it would only delay the error.
    if (code == platform::kDosAccessDenied && fs.DirExists(f.Name)) break;
  } while (!IsDosOkay(code, f.Name));
  if (code != platform::kDosOk) LogFatalError(Named("Error opening file ", f.Name), code);
}

void CloseFile(FileVar& f) {
  // Closing a handle cannot be refused here; the loop keeps the shape of every
  // other operation so that a counter left on the screen is cleared.
  Retried("Error closing file ", f.Name, [&] {
    f.Handle.reset();
    return platform::kDosOk;
  });
}

void ReadFile(FileVar& f, std::int32_t rec_no, std::span<std::uint8_t> record, bool lock) {
  RequireOpen(f, "Error reading file ");
  if (record.size() < f.RecSize) LogFatalError(Named("Error reading file ", f.Name), kRangeCheckError);
  const std::uint64_t offset = RecordOffset(f, rec_no, "Error seeking file ");
  if (lock) LockDosRecord(*f.Handle, static_cast<std::int32_t>(offset), f.RecSize, f.Name);
  SeekRetried(*f.Handle, offset, f.Name);
  ReadRetried(*f.Handle, record.data(), f.RecSize, f.Name);
}

void WriteFile(FileVar& f, std::int32_t rec_no, std::span<const std::uint8_t> record) {
  RequireOpen(f, "Error writing file ");
  if (record.size() < f.RecSize) LogFatalError(Named("Error writing file ", f.Name), kRangeCheckError);
  const std::uint64_t offset = RecordOffset(f, rec_no, "Error seeking file ");
  SeekRetried(*f.Handle, offset, f.Name);
  Retried("Error writing file ", f.Name, [&] { return f.Handle->Write(record.data(), f.RecSize); });
  UnLockDosRecord(*f.Handle, static_cast<std::int32_t>(offset), f.RecSize, f.Name);
}

void LockDosRecord(platform::File& handle, std::int32_t start, std::int32_t length, std::string_view name) {
  do {
    IsamClearStatus();
    if (!BTIsamLockRecord(start, length, handle, IsamLockTimeOut, IsamDelayBetwLocks)) {
      IsamOK = false;
      IsamError = kRecordLockFailed;
    }
  } while (!IsFilerOkay(name));
}

void UnLockDosRecord(platform::File& handle, std::int32_t start, std::int32_t length, std::string_view name) {
  // 10340 is not a class-2 code: a failed unlock (a range that was never
  // locked, say) passes the loop at once and is not reported.
  do {
    IsamClearStatus();
    if (!BTIsamUnLockRecord(start, length, handle)) {
      IsamOK = false;
      IsamError = kIsamFileBlockUnlockFailed;
    }
  } while (!IsFilerOkay(name));
}

bool TFile::IsDosOkay(int error_code) { return qv::IsDosOkay(error_code, GetFileRecName(F)); }

void TFile::Seek(std::int32_t position) {
  RequireOpen(F, "Error seeking file ");
  if (position < 0) LogFatalError(Named("Error seeking file ", F.Name), kRangeCheckError);
  SeekRetried(*F.Handle, static_cast<std::uint64_t>(position), F.Name);
}

void TFile::SeekRec(std::int32_t rec_no) {
  const std::int64_t position = static_cast<std::int64_t>(rec_no) * RecSize;
  if (position < 0 || position > std::numeric_limits<std::int32_t>::max()) {
    LogFatalError(Named("Error seeking file ", F.Name), kRangeCheckError);
  }
  Seek(static_cast<std::int32_t>(position));
}

void TFile::Read(void* buffer, std::uint16_t count) {
  RequireOpen(F, "Error reading file ");
  ReadRetried(*F.Handle, buffer, count, F.Name);
}

}  // namespace qv
