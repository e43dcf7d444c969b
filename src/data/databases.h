// Module qvdb.
// Database objects: TFileBlock wraps one open ISAM file block for the rest
// of the program, which never calls the engine directly.
//
// What the object guarantees:
//  1. Every engine call is retried while it fails with a lock conflict
//     (error class 2), showing the "Lock retry #" counter and pausing
//     500..999 ms between tries; after 50 pauses, or at once for a class 3
//     or 4 error, the program ends through FatalDBError. "Not found"
//     (class 1) is no error: the call returns with IsamOK false.
//  2. Lock/Unlock nest: only the outermost pair locks the file block.
//     LockCount is back to 0 when AddRecord, PutRecordPrim,
//     DeleteRecordPrim or UpdateRecordKey returns.
//  3. A file block is created only when both its files (.DAT and .IX) are
//     absent; with one of them missing Init ends the program through
//     FatalDBError, naming it, and changes nothing.
//  4. A record rewrite changes exactly the index entries whose key strings
//     differ between the old and the new record, and the old record is read
//     under the file block lock, so the keys compared are the ones on disk.
// After every operation IsamOK tells success.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data/isam/isam_file_block.h"
#include "data/isam/isam_format.h"
#include "data/lock_counter.h"

namespace qv {

using RecordBytes = std::span<const std::uint8_t>;
using RecordBuffer = std::span<std::uint8_t>;

template <class R>
RecordBytes AsRecord(const R& r) {
  return {reinterpret_cast<const std::uint8_t*>(&r), sizeof(R)};
}
template <class R>
RecordBuffer AsBuffer(R& r) {
  return {reinterpret_cast<std::uint8_t*>(&r), sizeof(R)};
}

class TFileBlock {
 public:
  TFileBlock() = default;
  // Closes a file block still open, ignoring errors (Done is the checked close).
  virtual ~TFileBlock();
  TFileBlock(const TFileBlock&) = delete;
  TFileBlock& operator=(const TFileBlock&) = delete;

  // Opens `name` (without extension), creating it from GetCreateInfo when its
  // data file is missing. False when that creation fails (nothing reported);
  // true otherwise, with IsamOK false when the open ended with "not found".
  bool Init(std::string_view name, bool save, bool net, std::int16_t unique_key, std::uint16_t rec_len);
  bool IsOpen() const { return IFBPtr != nullptr; }

  virtual void Done();
  // Record length, number of keys and key definitions of a new file block.
  virtual void GetCreateInfo(std::int32_t& rec_len, int& num_keys, IsamIndDescr& keys);
  virtual void PostCreate();
  // The key string of `rec` in index `key_nr`; empty: no entry in that index.
  virtual std::string BuildKey(RecordBytes rec, int key_nr);
  virtual void GetRec(std::int32_t ref, RecordBuffer rec);
  virtual void AddRec(std::int32_t& ref, RecordBytes rec);
  virtual void PutRec(std::int32_t ref, RecordBytes rec);
  virtual void DelRec(std::int32_t ref, RecordBytes rec);
  // Adds `rec` and all its keys unless its unique key exists (then false).
  virtual bool AddRecord(std::int32_t& ref, RecordBytes rec);
  virtual void PutRecordPrim(std::int32_t ref, RecordBytes old_rec, RecordBytes new_rec);
  virtual void DeleteRecordPrim(std::int32_t ref, RecordBytes rec);
  [[noreturn]] virtual void FatalDBError(std::string_view s);
  virtual void LogDBError(std::string_view s);

  // The retry rule (guarantee 1): true to go on, false to call again.
  bool LockOkay(std::string_view what);
  void Lock();
  void Unlock();
  void AddKey(int key_nr, std::int32_t ref, std::string_view key);
  void DeleteKey(int key_nr, std::int32_t ref, std::string_view key);
  bool FindKey(int key_nr, std::int32_t& ref, std::string_view key);
  std::int32_t UsedKeys(int key_nr);
  void ClearKey(int key_nr);
  bool NextKey(int key_nr, std::int32_t& ref, std::string& key);
  void SearchKey(int key_nr, std::int32_t& ref, std::string& key);
  // Rewrites the record whose unique key is `key` with `new_rec`. Nothing is
  // written (IsamOK false) when no record has that key.
  void UpdateRecordKey(std::string_view key, RecordBytes new_rec);

  IsamFileBlockPtr IFBPtr = nullptr;
  std::int16_t LockCount = 0;
  std::int16_t Retries = 0;
  std::int16_t UniqueKey = 0;
  std::uint16_t MaxDataLen = 0;
  LockCounter CoverBuffer;
};

// A file block with nothing of its own.
class TVFileBlock : public TFileBlock {};

}  // namespace qv
