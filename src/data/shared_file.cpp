#include "data/shared_file.h"

#include <cerrno>
#include <functional>
#include <limits>
#include <string>

#include "data/data_state.h"
#include "data/isam/isam.h"
#include "data/lock_retry.h"
#include "platform/file_system.h"
#include "platform/path_reason.h"
#include "support/errprocs.h"
#include "support/program_exit.h"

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

// The end of the retries: the BBS's text and code, and for the sysop the
// file's Linux path and why (a record another program kept locked, or the
// system's reason for a refused DOS call).
[[noreturn]] void GiveUpLocking(std::string_view name, int give_up_code) {
  const std::string text = Named("Unable to lock file ", name);
  if (give_up_code != kRecordLockFailed) LogFatalFileError(text, give_up_code, name);
  std::string native = platform::CurrentFs().ToNative(name);
  if (native.empty()) native.assign(name);
  CurrentErrorReporter().LogFatalOsError(
      text, give_up_code,
      platform::PathReason(native, "still locked by another program after " + std::to_string(MaxRetries) + " retries"));
  TerminateProgram(1);
}

// The retry rule with the code a give-up reports. The pause is QvDelay's;
// `wait_for_lock`, when given, spends it waiting on the refused lock itself
// (it returns true once the lock is held, which ends the pause).
bool LockRetryPrim(bool retry_wanted, std::string_view name, int give_up_code,
                   const std::function<bool(std::int32_t)>* wait_for_lock = nullptr) {
  QvFileState& st = Data().File;
  if (!retry_wanted) {
    st.Retries = 0;
    st.Cover.Hide();
    return true;
  }
  if (st.Retries >= MaxRetries) GiveUpLocking(name, give_up_code);
  st.Cover.Show(st.Retries);
  ++st.Retries;
  if (wait_for_lock != nullptr) {
    QvDelayUnless(RandomRetryDelayMs(), *wait_for_lock);
  } else {
    QvDelay(RandomRetryDelayMs());
  }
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
  if (code != platform::kDosOk) LogFatalFileError(Named(fatal_text, name), code, name);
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
    if (code == platform::kDosAccessDenied && fs.DirExists(f.Name)) {
      platform::NoteOsError(fs.ToNative(f.Name), EISDIR);
      break;
    }
  } while (!IsDosOkay(code, f.Name));
  if (code != platform::kDosOk) LogFatalFileError(Named("Error opening file ", f.Name), code, f.Name);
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
  // A refused lock is waited for on the lock all the time, in the engine's
  // attempt and in the retry's pause alike; the counter and the give-up come
  // exactly as with blind pauses, but a released record is taken at once.
  bool taken_in_pause = false;
  const std::function<bool(std::int32_t)> wait_for_lock = [&](std::int32_t ms) {
    taken_in_pause = BTIsamWaitLockRecord(start, length, handle, ms);
    return taken_in_pause;
  };
  for (;;) {
    IsamClearStatus();
    if (!taken_in_pause && !BTIsamLockRecord(start, length, handle, IsamLockTimeOut, IsamDelayBetwLocks)) {
      IsamOK = false;
      IsamError = kRecordLockFailed;
    }
    if (LockRetryPrim(!IsamOK && IsamErrorClassOf(IsamError) == 2, name, IsamError, &wait_for_lock)) return;
  }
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
