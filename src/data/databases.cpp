/*
 * Runs the engine's record and key calls under one retry rule and builds whole-record operations
 * from them. A call goes through Retried, which repeats it until LockOkay accepts the outcome, and
 * the result stays in the engine's global IsamOK and IsamError for the caller to test. AddRecord,
 * PutRecordPrim and DeleteRecordPrim keep the data file and its indexes in step by asking BuildKey
 * for the key strings, and hold the nested file block lock while they work. Init must have opened
 * the block before any of them runs.
 */
#include "data/databases.h"

#include <new>
#include <string>
#include <vector>

#include "data/isam/isam.h"
#include "data/lock_retry.h"
#include "platform/file_system.h"
#include "support/errprocs.h"

namespace qv {
namespace {

constexpr std::int16_t kMaxDbRetries = 50;
// The run-time's "call to abstract method".
constexpr int kAbstractCall = 211;

// One engine call under the retry rule.
template <class Call>
void Retried(TFileBlock& db, std::string_view what, Call call) {
  // The call may run many times, so it must be harmless to repeat after a lock conflict. On return
  // IsamOK is false if the outcome was "not found".
  do {
    call();
  } while (!db.LockOkay(what));
}

// Keys are cut alike when added, deleted and looked up, so an overlong key still finds its own
// entry.
std::string_view Cut(std::string_view key) { return key.substr(0, MaxKeyLen); }

// Keeps the outcome of the work done under a lock across the Unlock that
// ends it: the unlock's own success must not turn "not found" into success.
class StatusKeeper {
 public:
  void Take() {
    ok_ = IsamOK;
    error_ = IsamError;
  }
  void PutBack() const {
    if (!IsamOK) return;  // a failed unlock speaks for itself
    IsamOK = ok_;
    IsamError = error_;
  }

 private:
  bool ok_ = true;
  std::uint16_t error_ = 0;
};

}  // namespace

// The close sets the engine's global status, so the status from before is put back; otherwise a
// block going out of scope would hide the result of the caller's last operation.
TFileBlock::~TFileBlock() {
  if (!IFBPtr) return;
  const bool ok = IsamOK;
  const std::uint16_t error = IsamError;
  BTCloseFileBlock(IFBPtr);
  IsamOK = ok;
  IsamError = error;
}

bool TFileBlock::Init(std::string_view name, bool save, bool net, std::int16_t unique_key,
                      std::uint16_t rec_len) {
  LockCount = 0;
  Retries = 0;
  CoverBuffer.Hide();
  UniqueKey = unique_key;
  MaxDataLen = rec_len;

  bool created = false;
  // A file block is created only when both its files are absent. With one
  // of them gone (a network share that hiccups, a sysop's slip) creating
  // would truncate the other: the index of every record, or the records.
  const std::string data_file = std::string(name) + ".DAT";
  const std::string index_file = std::string(name) + ".IX";
  const bool has_data = platform::CurrentFs().Exists(data_file);
  const bool has_index = platform::CurrentFs().Exists(index_file);
  if (has_data != has_index) {
    FatalDBError((has_data ? index_file : data_file) + " is missing; " + (has_data ? data_file : index_file) +
                 " is left as it is");
  }
  if (!has_data) {
    // The record length starts as rec_len, so an override of GetCreateInfo need only change it
    // when the file's length differs.
    std::int32_t create_len = rec_len;
    int num_keys = 0;
    IsamIndDescr keys{};
    GetCreateInfo(create_len, num_keys, keys);
    BTCreateFileBlock(name, create_len, num_keys, keys);
    if (!IsamOK) return false;
    created = true;
  }
  Retried(*this, "open", [&] { BTOpenFileBlock(IFBPtr, name, false, false, save, net); });
  // PostCreate runs after the open because only then is there a usable IFBPtr, and only for a
  // block created by this call.
  if (created && IsamOK) PostCreate();
  return true;
}

void TFileBlock::Done() {
  if (!IFBPtr) return;
  Retried(*this, "close", [&] { BTCloseFileBlock(IFBPtr); });
  // Clearing the pointer makes a second Done, or the destructor, do nothing.
  IFBPtr = nullptr;
}

void TFileBlock::GetCreateInfo(std::int32_t&, int&, IsamIndDescr&) {
  LogFatalError("Call to abstract method", kAbstractCall);
}

void TFileBlock::PostCreate() {}

std::string TFileBlock::BuildKey(RecordBytes, int) {
  LogFatalError("Call to abstract method", kAbstractCall);
}

// Judges the engine call just made. Counting from 0, lock conflicts 1 to 50 each show the counter,
// pause and ask for another try; the 51st finds Retries at 50 and is fatal.
bool TFileBlock::LockOkay(std::string_view what) {
  if (IsamOK) {
    Retries = 0;
    CoverBuffer.Hide();
    return true;
  }
  switch (BTIsamErrorClass()) {
    // "Not found" is an answer, not a failure: the loop ends and the caller sees IsamOK false.
    case 1:
      return true;
    case 2:
      if (Retries >= kMaxDbRetries) FatalDBError("Unable lock database after 50 retries!");
      CoverBuffer.Show(Retries);
      ++Retries;
      QvDelay(RandomRetryDelayMs());
      return false;
    default:
      break;
  }
  FatalDBError("Unable to " + std::string(what) + " database!");
  return false;  // not reached: FatalDBError ends the program (a virtual call, so the compiler cannot know)
}

// The count rises after the engine lock is held. A nested call touches no engine state, so it
// leaves IsamOK alone.
void TFileBlock::Lock() {
  if (LockCount == 0) Retried(*this, "lock", [&] { BTLockFileBlock(IFBPtr); });
  ++LockCount;
}

// Must pair with an earlier Lock. Only the call that brings the count to 0 reaches the engine, and
// that one overwrites IsamOK.
void TFileBlock::Unlock() {
  --LockCount;
  if (LockCount == 0) Retried(*this, "unlock", [&] { BTUnLockFileBlock(IFBPtr); });
}

void TFileBlock::GetRec(std::int32_t ref, RecordBuffer rec) {
  Retried(*this, "read", [&] { BTGetRec(IFBPtr, ref, rec, false); });
}

void TFileBlock::AddRec(std::int32_t& ref, RecordBytes rec) {
  Retried(*this, "write", [&] { BTAddRec(IFBPtr, ref, rec); });
}

void TFileBlock::PutRec(std::int32_t ref, RecordBytes rec) {
  Retried(*this, "write", [&] { BTPutRec(IFBPtr, ref, rec, false); });
}

void TFileBlock::DelRec(std::int32_t ref, RecordBytes) {
  Retried(*this, "write", [&] { BTDeleteRec(IFBPtr, ref); });
}

void TFileBlock::AddKey(int key_nr, std::int32_t ref, std::string_view key) {
  Retried(*this, "write", [&] { BTAddKey(IFBPtr, key_nr, ref, Cut(key)); });
}

void TFileBlock::DeleteKey(int key_nr, std::int32_t ref, std::string_view key) {
  Retried(*this, "write", [&] { BTDeleteKey(IFBPtr, key_nr, ref, Cut(key)); });
}

bool TFileBlock::FindKey(int key_nr, std::int32_t& ref, std::string_view key) {
  Retried(*this, "read", [&] { BTFindKey(IFBPtr, key_nr, ref, Cut(key)); });
  return IsamOK;
}

std::int32_t TFileBlock::UsedKeys(int key_nr) {
  std::int32_t used = 0;
  Retried(*this, "read", [&] { used = BTUsedKeys(IFBPtr, key_nr); });
  return used;
}

void TFileBlock::ClearKey(int key_nr) {
  Retried(*this, "read", [&] { BTClearKey(IFBPtr, key_nr); });
}

bool TFileBlock::NextKey(int key_nr, std::int32_t& ref, std::string& key) {
  Retried(*this, "read", [&] { BTNextKey(IFBPtr, key_nr, ref, key); });
  return IsamOK;
}

void TFileBlock::SearchKey(int key_nr, std::int32_t& ref, std::string& key) {
  Retried(*this, "read", [&] { BTSearchKey(IFBPtr, key_nr, ref, key); });
}

// Finding, reading and rewriting happen under one lock, so no other station can change the record
// between the read and the key comparison. The scratch buffer is MaxDataLen bytes, which must
// cover the file's record length.
void TFileBlock::UpdateRecordKey(std::string_view key, RecordBytes new_rec) {
  std::vector<std::uint8_t> scratch;
  try {
    scratch.resize(MaxDataLen);
  } catch (const std::bad_alloc&) {
    return;  // no memory for the old record: the update is skipped
  }
  StatusKeeper outcome;
  Lock();
  std::int32_t ref = 0;
  if (FindKey(UniqueKey, ref, key)) {
    GetRec(ref, scratch);
    if (IsamOK) PutRecordPrim(ref, scratch, new_rec);
  }
  // Example: FindKey misses and leaves IsamOK false, then the unlock succeeds and sets it true;
  // PutBack restores false so the caller learns that nothing was written.
  outcome.Take();
  Unlock();
  outcome.PutBack();
}

// Takes outdated keys out, writes the record, then adds the new keys. If a key goes from "A" to
// "B", the first loop deletes "A" and the last adds "B"; equal keys are left alone, and an empty
// key means no entry to delete or add. Deleting first also matters when two keys differ only
// beyond MaxKeyLen: both are cut to the same entry, which has to be gone before it is added again.
void TFileBlock::PutRecordPrim(std::int32_t ref, RecordBytes old_rec, RecordBytes new_rec) {
  Lock();
  const int keys = BTNrOfKeys(IFBPtr);
  for (int i = 1; i <= keys; ++i) {
    const std::string old_key = BuildKey(old_rec, i);
    if (!old_key.empty() && old_key != BuildKey(new_rec, i)) {
      DeleteKey(i, ref, old_key);
      if (!IsamOK) FatalDBError("Unable to delete key!");
    }
  }
  PutRec(ref, new_rec);
  if (!IsamOK) FatalDBError("Unable to write record to database!");
  for (int i = 1; i <= keys; ++i) {
    const std::string new_key = BuildKey(new_rec, i);
    if (!new_key.empty() && new_key != BuildKey(old_rec, i)) {
      AddKey(i, ref, new_key);
      if (!IsamOK) FatalDBError("Unable to add key to index!");
    }
  }
  Unlock();
}

// The duplicate check and the insertion share one lock, so two stations cannot both add the same
// unique key. On a duplicate, ref is left untouched; go by the return value, since the outermost
// Unlock resets IsamOK.
bool TFileBlock::AddRecord(std::int32_t& ref, RecordBytes rec) {
  Lock();
  bool added = false;
  std::int32_t existing = 0;
  if (!FindKey(UniqueKey, existing, BuildKey(rec, UniqueKey))) {
    AddRec(ref, rec);
    if (!IsamOK) FatalDBError("Unable to add record to database!");
    const int keys = BTNrOfKeys(IFBPtr);
    for (int i = 1; i <= keys; ++i) {
      const std::string key = BuildKey(rec, i);
      if (key.empty()) continue;
      AddKey(i, ref, key);
      if (!IsamOK) FatalDBError("Unable to add key to index!");
    }
    added = true;
  }
  Unlock();
  return added;
}

// The keys are rebuilt from rec, so it must match the record on disk: a stale copy would name
// entries that do not exist, and a failed key deletion is fatal. The index entries go first, so
// none is left pointing at a freed slot.
void TFileBlock::DeleteRecordPrim(std::int32_t ref, RecordBytes rec) {
  Lock();
  const int keys = BTNrOfKeys(IFBPtr);
  for (int i = 1; i <= keys; ++i) {
    const std::string key = BuildKey(rec, i);
    if (key.empty()) continue;
    DeleteKey(i, ref, key);
    if (!IsamOK) FatalDBError("Unable to delete key from index!");
  }
  DelRec(ref, rec);
  if (!IsamOK) FatalDBError("Unable to delete record from database!");
  Unlock();
}

void TFileBlock::FatalDBError(std::string_view s) {
  LogFatalError(std::string(s) + IsamErrorMessage(IsamError), IsamError);
}

void TFileBlock::LogDBError(std::string_view s) {
  NoteError(std::string(s) + IsamErrorMessage(IsamError) + " :" + std::to_string(IsamError));
}

}  // namespace qv
