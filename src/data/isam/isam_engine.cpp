// Engine state, status reporting, start and end of the engine, and the entry
// checks shared by every operation.
#include <algorithm>

#include "data/isam/isam.h"
#include "data/isam/isam_alloc.h"
#include "data/isam/isam_net_hooks.h"
#include "data/isam/isam_operation.h"
#include "data/isam/isam_page_buffer.h"
#include "platform/process_limits.h"

namespace qv {

// Most operations here clear the shared status in IsamEngine(), test their preconditions and
// report failure through IsamFail, leaving the outcome in IsamOK and IsamError. BTInitIsam has to
// succeed before an IsamOperation can pass its checks. An IsamOperation brackets one operation:
// its constructor validates the block and may take a read prefix, and its destructor ends that
// prefix and can still change the final status.
IsamFileBlock::IsamFileBlock() = default;
// Defined here because destroying NetRecord needs the complete IsamNetSupport, which the block's
// header only forward-declares.
IsamFileBlock::~IsamFileBlock() = default;

bool IsamFail(std::uint16_t code) {
  IsamEngine().IsamOK = false;
  IsamEngine().IsamError = code;
  return false;
}

bool IsamFailDos(int dos_error, IsamDosOp op) {
  // The first DOS error of an operation is kept; a later one still replaces IsamError but not the
  // recorded cause.
  if (IsamEngine().IsamDOSError == 0) {
    IsamEngine().IsamDOSError = dos_error;
    IsamEngine().IsamDOSFunc = static_cast<int>(op);
  }
  return IsamFail(IsamCodeForDosError(dos_error, op));
}

IsamNetHooks* IsamSetNetHooks(IsamNetHooks* hooks) {
  IsamNetHooks* previous = IsamEngine().NetHooks;
  IsamEngine().NetHooks = hooks;
  return previous;
}

std::int32_t BTInitIsam(NetSupportType net, std::int32_t heap_reserve, std::int32_t) {
  IsamClearStatus();
  if (IsamEngine().Initialized) {
    IsamFail(kIsamAlreadyInitialized);
    return 0;
  }
  if (net != NoNet && net != Novell && net != MsNet) {
    IsamFail(kIsamNetInitError);
    return 0;
  }
  // The byte-range locks of every network variant are the platform's file
  // locks, which are always present, so the network test always passes.
  // However large the reserve, the ring is the minimum: MaxHeight entries.
  (void)heap_reserve;
  // On failure Initialized stays false, so initialization can be tried again.
  if (!IsamAllocPageBuffer(IsamEngine().PageBuffer, IsamPageBufferEntries)) return 0;
  IsamEngine().Net = net;
  IsamEngine().NrOfWS = net == NoNet ? 0 : MaxNrOfWorkStations;
  IsamEngine().Initialized = true;
  return static_cast<std::int32_t>(IsamEngine().PageBuffer.Ring.size());
}

void BTExitIsam() {
  while (!IsamEngine().OpenFileBlocks.empty()) {
    IsamFileBlockPtr fb = IsamEngine().OpenFileBlocks.back();
    BTCloseFileBlock(fb);
    if (fb) {  // a close that failed still leaves the list
      std::erase(IsamEngine().OpenFileBlocks, fb);
      delete fb;
    }
  }
  IsamEngine().PageBuffer = IsamPageBuffer{};
  // A stale pointer left here would pass the shortcut in IsamValidFileBlock without a search of
  // the list.
  IsamEngine().LastValid = nullptr;
  IsamEngine().VariableRecBuffer = {};
  IsamEngine().Initialized = false;
  IsamEngine().Net = NoNet;
  IsamEngine().NrOfWS = 0;
  IsamClearStatus();
}

void BTSetVariableRecBuffer(std::int32_t size) {
  IsamClearStatus();
  if (!IsamEngine().Initialized) {
    IsamFail(kIsamNotInitialized);
    return;
  }
  if (size < 0) {
    IsamFail(kIsamBadRecordLength);
    return;
  }
  IsamEngine().VariableRecBuffer.assign(static_cast<std::size_t>(size), 0);
}

void IsamResetEngine() {
  BTExitIsam();
  // Hooks survive a plain BTExitIsam; only this reset drops them.
  IsamEngine().NetHooks = nullptr;
}

void ExtendHandles(int count) {
  IsamClearStatus();
  if (!platform::RaiseOpenFileLimit(count)) IsamFail(kIsamExtendHandlesFailed);
}

int BTIsamErrorClass() { return IsamErrorClassOf(IsamEngine().IsamError); }

bool IsamValidFileBlock(const IsamFileBlock* fb) {
  if (!fb) return false;
  IsamEngineState& e = IsamEngine();
  if (fb == e.LastValid) return true;
  const auto& open = e.OpenFileBlocks;
  // The list is searched by address first, so Signature is read only from a block that is still
  // listed, not through a dangling pointer.
  if (std::find(open.begin(), open.end(), fb) == open.end() || fb->Signature != IsamFileBlock::kSignature) {
    return false;
  }
  e.LastValid = const_cast<IsamFileBlock*>(fb);
  return true;
}

IsamOperation::IsamOperation(IsamFileBlock* fb, IsamAccess access, int key_nr, bool skip_lock_check,
                             bool skip_prefix)
    : fb_(fb) {
  IsamClearStatus();
  if (!IsamEngine().Initialized) {
    IsamFail(kIsamNotInitialized);
    return;
  }
  if (!IsamValidFileBlock(fb)) {
    IsamFail(kIsamInvalidFileBlock);
    return;
  }
  if (access == IsamAccess::kWrites) {
    if (fb->ReadOnlyFB) {
      IsamFail(kIsamReadOnly);
      return;
    }
    if (fb->NetRecord && !fb->NetRecord->Locked && !skip_lock_check) {
      IsamFail(kIsamMustBeLocked);
      return;
    }
  }
  // With 3 keys, key number 4 gives 10164; kNoKey skips the range test.
  if (key_nr != kNoKey && (key_nr < 1 || key_nr > fb->NrOfKeys)) {
    IsamFail(kIsamInvalidKeyNumber);
    return;
  }
  if (access == IsamAccess::kReads && !skip_prefix && fb->NetRecord && !fb->NetRecord->Locked &&
      IsamEngine().NetHooks) {
    // Set before the call, so the destructor calls EndRead even when ReadPrefix fails.
    prefixed_ = true;
    if (!IsamEngine().NetHooks->ReadPrefix(*fb)) {
      // Recoding 10140 as 10399 here also keeps the destructor from turning it into 10397.
      if (IsamEngine().IsamError == kIsamAccessError) IsamFail(kIsamLockPreventsRead);
      return;
    }
  }
  // Reached only when every check has passed; each earlier return leaves ok_ untouched.
  ok_ = true;
}

bool IsamOperation::Refuse(std::uint16_t code) {
  // Keeps the destructor from marking the block damaged when the refusal code is 10170.
  refused_ = true;
  return IsamFail(code);
}

IsamOperation::~IsamOperation() {
  // Before the own slot goes: no writer may come between finding the damage
  // and the mark reaching the file.
  if (IsamEngine().IsamError == kIsamInconsistent && !refused_ && IsamValidFileBlock(fb_) && fb_->NetRecord) {
    IsamMarkDamaged(*fb_);
  }
  if (prefixed_ && IsamEngine().NetHooks && IsamValidFileBlock(fb_)) {
    // Saved before EndRead, so that a failed unlock is reported as 10341 only if the operation had
    // succeeded and never hides an earlier error.
    const bool was_ok = IsamEngine().IsamOK;
    if (!IsamEngine().NetHooks->EndRead(*fb_) && was_ok) IsamFail(kIsamOperationUnlockFailed);
  }
  if (IsamEngine().IsamError == kIsamAccessError && IsamValidFileBlock(fb_) &&
      (fb_->NetRecord || fb_->ReadOnlyFB)) {
    IsamFail(kIsamLockPreventsNet);
  }
}

}  // namespace qv
