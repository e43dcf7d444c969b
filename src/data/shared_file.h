// Module qvfile.
// Locked access to the plain record files every node shares (NODEINFO.DAT,
// the language list, USERCONF.DAT ...).
//
// Rules this module keeps, and that every caller relies on:
//  1. Every open, seek, read, write and close is retried while the operating
//     system answers "access denied" (DOS error 5), the one condition another
//     node's open or record lock produces; any other error ends the program
//     with a logged fatal error naming the file. Nothing here returns an error.
//  2. A record about to be rewritten is locked (record number x record size,
//     record size bytes) between its read and its write: ReadFile(lock = true),
//     change in memory, WriteFile. WriteFile always releases that range.
//  3. A retry shows the "Lock retry #" counter, waits 500..999 ms and counts;
//     after 50 waits the program stops with "Unable to lock file ". The count
//     is shared by every file: any success resets it and removes the counter.
//     A record lock spends its waits (the engine's attempts and the pauses)
//     queued on the lock itself, so a released record is taken at once; it
//     never sleeps blind while another node holds it.
//  4. A short read is an error ("Disk read error"), never a partly filled
//     record.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "data/lock_counter.h"
#include "platform/file_system.h"

namespace qv {

inline constexpr std::uint8_t MaxRetries = 50;
inline constexpr std::uint8_t ShareMode = platform::kModeSharedReadWrite;  // 66
inline constexpr std::uint8_t ReadOnlyMode = platform::kModeSharedRead;    // 64
inline constexpr std::size_t kMaxFileRecName = 79;

// A file variable: the open file, the name it was opened with and its record
// size. Closed when Handle is null.
struct FileVar {
  std::unique_ptr<platform::File> Handle;
  std::string Name;  // at most 79 characters
  std::uint16_t RecSize = 0;

  bool IsOpen() const { return Handle != nullptr; }
};

// Open, close, read and write records of a shared file (rules above).
void OpenFile(FileVar& f, std::string_view name, std::uint16_t rec_size);
void CloseFile(FileVar& f);
// Reads record `rec_no` (rec_size bytes) into `record`, which must hold at
// least that many bytes; with `lock`, locks the record's range first.
void ReadFile(FileVar& f, std::int32_t rec_no, std::span<std::uint8_t> record, bool lock);
// Writes record `rec_no` from `record`, then releases its range.
void WriteFile(FileVar& f, std::int32_t rec_no, std::span<const std::uint8_t> record);

template <class R>
requires std::is_trivially_copyable_v<R>
void ReadFile(FileVar& f, std::int32_t rec_no, R& record, bool lock) {
  ReadFile(f, rec_no, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&record), sizeof(R)), lock);
}
template <class R>
requires std::is_trivially_copyable_v<R>
void WriteFile(FileVar& f, std::int32_t rec_no, const R& record) {
  WriteFile(f, rec_no,
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&record), sizeof(R)));
}

// Byte-range lock and unlock through the engine's lock primitive. A lock that
// cannot be had is retried (rule 3); a failed unlock is ignored.
void LockDosRecord(platform::File& handle, std::int32_t start, std::int32_t length, std::string_view name);
void UnLockDosRecord(platform::File& handle, std::int32_t start, std::int32_t length, std::string_view name);

// The retry rule: true to go on, false to try again (after the wait).
bool IsDosOkay(int error_code, std::string_view name);
bool IsFilerOkay(std::string_view name);
bool IsLockOkayPrim(bool retry_wanted, std::string_view name);

std::string GetFileRecName(const FileVar& f);

// A file read in arbitrary chunks, without locking.
struct TFile {
  FileVar F;
  std::uint16_t RecSize = 0;

  bool IsDosOkay(int error_code);
  void Seek(std::int32_t position);
  void SeekRec(std::int32_t rec_no);
  // Reads exactly `count` bytes into `buffer`.
  void Read(void* buffer, std::uint16_t count);
};

// The retry state shared by every caller of this module, and the open mode
// later opens inherit (OpenFile sets it to ShareMode).
struct QvFileState {
  std::uint8_t Retries = 0;
  LockCounter Cover;  // CoversBuffer / CoverAllocated
  std::uint8_t FileMode = platform::kOpenReadWrite;

  void Reset();
};

}  // namespace qv
