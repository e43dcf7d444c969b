// Reading, rewriting, adding and deleting data records. Data records are
// never cached: each call reads or writes the data file directly.
#include <algorithm>
#include <cstring>

#include "data/isam/isam.h"
#include "data/isam/isam_alloc.h"
#include "data/isam/isam_io.h"
#include "data/isam/isam_net_hooks.h"
#include "data/isam/isam_operation.h"

namespace qv {

namespace {

// A record rewritten outside a save-mode transaction, without a network, is
// on disk before the call returns. In a transaction the commit does it.
bool CommitInSaveMode(IsamFileBlock& fb, std::int32_t ref) {
  if (!fb.SaveFB || (fb.NetRecord && IsamEngine().Net != NoNet) || fb.PendingData.contains(ref)) return true;
  if (const int rc = fb.DatF->Sync(); rc != platform::kDosOk) return IsamFailDos(rc, IsamDosOp::kWrite);
  return true;
}

// A reference that names an existing slot (1..NumRec).
bool CheckRef(const IsamFileBlock& fb, std::int32_t ref) {
  if (ref == 0) return IsamFail(kIsamRecordZero);
  if (ref < 0 || ref > fb.Descr[0].NumRec) return IsamFail(kIsamRecordOutOfRange);
  return true;
}

// Ends a record operation of a save-mode block: its changes written and the
// journal emptied, or undone from the journal.
class SaveModeRecordOperation {
 public:
  SaveModeRecordOperation(IsamFileBlock& fb, std::uint16_t repaired_code) : fb_(fb), code_(repaired_code) {}
  ~SaveModeRecordOperation() {
    if (fb_.SaveFB && IsamEngine().NetHooks) IsamEngine().NetHooks->EndSaveOperation(fb_, IsamOK, code_);
  }
  SaveModeRecordOperation(const SaveModeRecordOperation&) = delete;
  SaveModeRecordOperation& operator=(const SaveModeRecordOperation&) = delete;

 private:
  IsamFileBlock& fb_;
  std::uint16_t code_;
};

}  // namespace

void BTGetRec(IsamFileBlockPtr fb, std::int32_t ref, std::span<std::uint8_t> buffer, bool ISOLock) {
  IsamOperation op(fb, IsamAccess::kReads, IsamOperation::kNoKey, false, ISOLock);
  if (!op.ok()) return;
  const std::size_t len = static_cast<std::size_t>(fb->Descr[0].LenRec);
  if (buffer.size() < len) {
    IsamFail(kIsamReadError);
    return;
  }
  // Only 1..NumRec can have a write waiting; past them the file answers
  // (and a read past its end fails with 10070).
  if (ref >= 1 && ref <= fb->Descr[0].NumRec) {
    IsamReadDataSlot(*fb, ref, 0, buffer.data(), len);
  } else {
    IsamReadAt(*fb->DatF, fb->RecOffset(ref), buffer.data(), len);
  }
}

void BTPutRec(IsamFileBlockPtr fb, std::int32_t ref, std::span<const std::uint8_t> buffer, bool ISOLock) {
  IsamOperation op(fb, IsamAccess::kWrites, IsamOperation::kNoKey, ISOLock);
  if (!op.ok()) return;
  const SaveModeRecordOperation save_end(*fb, kIsamSaveModePutRecRepaired);
  // Only allocated slots are rewritten: a write past NumRec would put a
  // record outside the file block, where the next allocation overwrites it.
  if (!CheckRef(*fb, ref)) return;
  const std::size_t len = static_cast<std::size_t>(fb->Descr[0].LenRec);
  if (buffer.size() < len) {
    IsamFail(kIsamWriteError);
    return;
  }
  if (IsamWriteDataSlot(*fb, ref, 0, buffer.data(), len)) CommitInSaveMode(*fb, ref);
}

void BTAddRec(IsamFileBlockPtr fb, std::int32_t& ref, std::span<const std::uint8_t> buffer) {
  IsamOperation op(fb, IsamAccess::kWrites, IsamOperation::kNoKey);
  if (!op.ok()) return;
  const SaveModeRecordOperation save_end(*fb, kIsamSaveModeAddRecRepaired);
  const std::size_t len = static_cast<std::size_t>(fb->Descr[0].LenRec);
  if (buffer.size() < len) {
    IsamFail(kIsamWriteError);
    return;
  }
  if (!IsamMarkDataBuffered(*fb)) return;
  IsamDatIndDescr& d = fb->Descr[0];
  const IsamDatIndDescr before = d;
  std::int32_t number = 0;
  if (!IsamNewRec(*fb, 0, number)) return;
  if (!IsamWriteDataSlot(*fb, number, 0, buffer.data(), len)) {
    // The slot is not taken after all. A slot from the free chain gets its
    // link back (best effort) in case the failed write reached it.
    const std::uint16_t code = IsamError;
    const std::int32_t link = d.FirstFree;
    const bool from_chain = before.FirstFree == number;
    d = before;
    if (from_chain) IsamWriteDataSlot(*fb, number, 0, &link, sizeof link);
    IsamFail(code);
    return;
  }
  ref = number;
}

void BTDeleteRec(IsamFileBlockPtr fb, std::int32_t ref) {
  IsamOperation op(fb, IsamAccess::kWrites, IsamOperation::kNoKey);
  if (!op.ok()) return;
  const SaveModeRecordOperation save_end(*fb, kIsamSaveModeDeleteRecRepaired);
  if (!CheckRef(*fb, ref)) return;
  // A record already on the free chain would link to itself: walk the chain
  // (bounded by its count, and by the slots there are: a longer chain goes
  // round in a circle, whatever a damaged count says) and refuse.
  const IsamDatIndDescr& d = fb->Descr[0];
  const std::int32_t longest = std::min(d.NumberFree, d.NumRec);
  std::int32_t slot = d.FirstFree;
  for (std::int32_t i = 0; slot != IsamNoLink; ++i) {
    if (slot == ref) {
      op.Refuse(kIsamInconsistent);  // the caller's mistake, not the file's
      return;
    }
    if (i > longest || slot < 1 || slot > d.NumRec) {
      IsamFail(kIsamInconsistent);
      return;
    }
    if (!IsamReadDataSlot(*fb, slot, 0, &slot, sizeof slot)) return;
  }
  if (!IsamMarkDataBuffered(*fb)) return;
  IsamDeleteRecOrPage(*fb, 0, ref);
}

std::int32_t BTDatLen(IsamFileBlockPtr fb) { return IsamValidFileBlock(fb) ? fb->Descr[0].LenRec : 0; }
int BTNrOfKeys(IsamFileBlockPtr fb) { return IsamValidFileBlock(fb) ? fb->NrOfKeys : 0; }
std::int32_t BTFileLen(IsamFileBlockPtr fb) { return IsamValidFileBlock(fb) ? fb->Descr[0].NumRec : 0; }
std::int32_t BTUsedRecs(IsamFileBlockPtr fb) {
  return IsamValidFileBlock(fb) ? fb->Descr[0].NumRec - fb->Descr[0].NumberFree : 0;
}

}  // namespace qv
