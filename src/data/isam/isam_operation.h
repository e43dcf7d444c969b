// Entry and exit of every file-block operation: the checks made in a fixed
// order (engine running, valid block, writable, locked, key number), the read
// prefix of a network block, and on leaving the mark of a network block the
// operation found damaged (10170) and the status rewrites.
//
// Internal to the engine. Never calls an operation itself.
#pragma once

#include "data/isam/isam_file_block.h"

namespace qv {

enum class IsamAccess : std::uint8_t { kNone, kReads, kWrites };

// True when `fb` is an open file block of this engine (checked without
// touching memory that is not one).
bool IsamValidFileBlock(const IsamFileBlock* fb);

class IsamOperation {
 public:
  static constexpr int kNoKey = -0x7FFFFFFF - 1;
  // `key_nr` is kNoKey for operations that take no key. `skip_lock_check` is the
  // ISOLock of BTPutRec; `skip_prefix` the ISOLock of BTGetRec.
  IsamOperation(IsamFileBlock* fb, IsamAccess access, int key_nr, bool skip_lock_check = false,
                bool skip_prefix = false);
  ~IsamOperation();
  IsamOperation(const IsamOperation&) = delete;
  IsamOperation& operator=(const IsamOperation&) = delete;

  bool ok() const { return ok_; }
  IsamFileBlock& fb() const { return *fb_; }
  // Fails the operation with `code` for a request the block turns down, not
  // for damage found in it: a 10170 given this way does not mark a network
  // block for rebuild. Returns false.
  bool Refuse(std::uint16_t code);

 private:
  IsamFileBlock* fb_;
  bool ok_ = false;
  bool prefixed_ = false;
  bool refused_ = false;
};

}  // namespace qv
