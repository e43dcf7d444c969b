// Creating, opening and closing file blocks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_alloc.h"
#include "data/isam/isam_io.h"
#include "data/isam/isam_names.h"
#include "data/isam/isam_net_hooks.h"
#include "data/isam/isam_operation.h"
#include "data/isam/isam_page_buffer.h"
#include "data/isam/isam_slot_cache.h"

namespace qv {

namespace {

IsamNetHooks* Hooks() { return IsamEngine().NetHooks; }

// The information records of block 0 for the given key definitions.
std::vector<std::uint8_t> BuildIndexBlock0(int NumberOfKeys, const IsamIndDescr& IndexDescr) {
  std::int64_t block_len = 0;
  for (int k = 0; k < NumberOfKeys; ++k) block_len += IsamPageLen(IndexDescr.Key[k].KeyL);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(block_len), 0);
  std::int64_t ofs = 0;
  for (int k = 0; k < NumberOfKeys; ++k) {
    IsamInfoRec r{};
    r.FirstFree = IsamNoLink;
    r.NumberFree = 0;
    r.NumRec = 0;
    r.LenRec = IsamPageLen(IndexDescr.Key[k].KeyL);
    r.RootRef = 0;
    r.ADK = IndexDescr.Key[k].AllowDupK ? 1 : 0;
    r.DummyFill = 0;
    r.KeysUsed = 0;
    std::memcpy(block.data() + ofs, &r, sizeof r);
    ofs += r.LenRec;
  }
  return block;
}

bool WriteNewFile(std::string_view name, const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<platform::File> f;
  if (!IsamCreateFile(name, f)) return false;
  return IsamWriteAt(*f, 0, bytes.data(), bytes.size());
}

// Reads the header of the data file and the information records of the keys
// into `fb`, checking every value that later reads depend on.
bool LoadDescriptors(IsamFileBlock& fb, bool read_only, bool shared) {
  IsamSmallInfoRec h{};
  {
    std::size_t got = 0;
    if (!IsamReadSomeAt(*fb.DatF, 0, &h, sizeof h, got)) return false;
    if (got != sizeof h) return IsamFail(kIsamTooManyKeysOrReadError);
  }
  if (h.NrOfKeys < 0 || h.NrOfKeys > MaxNrOfKeys) return IsamFail(kIsamTooManyKeysOrReadError);
  if (h.LenRec < IsamMinRecLen) return IsamFail(kIsamBadRecordLength);
  if (h.NumRec < 0 || h.NumberFree < 0) return IsamFail(kIsamInconsistent);
  fb.NrOfKeys = h.NrOfKeys;
  fb.Descr.assign(static_cast<std::size_t>(h.NrOfKeys) + 1, IsamDatIndDescr{});
  IsamDatIndDescr& data = fb.Descr[0];
  data.FirstFree = h.FirstFree;
  data.NumberFree = h.NumberFree;
  data.NumRec = h.NumRec;
  data.LenRec = h.LenRec;

  if (fb.NrOfKeys > 0) {
    int dos_error = 0;
    if (!IsamOpenFile(fb.IxName, read_only, shared, fb.IxF, &dos_error)) {
      if (IsamError != kIsamTooManyOpenFiles && IsamError != kIsamDriveNotReady) IsamFail(kIsamFileDefect);
      return false;
    }
    std::int64_t ofs = 0;
    for (int k = 1; k <= fb.NrOfKeys; ++k) {
      IsamInfoRec r{};
      if (!IsamReadAt(*fb.IxF, ofs, &r, sizeof r)) return false;
      const int key_len = IsamKeyLenFromPageLen(r.LenRec);
      if (key_len == 0) return IsamFail(kIsamPageSizeIncompatible);
      if (key_len < 0) return IsamFail(kIsamMaxKeyLenTooSmall);
      if (r.NumRec < 0 || r.NumberFree < 0 || r.KeysUsed < 0 || r.RootRef < 0 || r.RootRef > r.NumRec) {
        return IsamFail(kIsamInconsistent);
      }
      IsamDatIndDescr& d = fb.Descr[k];
      d.NumKeys = r.KeysUsed;
      d.FirstFree = r.FirstFree;
      d.NumberFree = r.NumberFree;
      d.NumRec = r.NumRec;
      d.LenRec = r.LenRec;
      d.RootRef = r.RootRef;
      d.AllowDupKeys = r.ADK != 0;
      d.KeyLen = key_len;
      d.BlockOfs = ofs;
      d.PathInd = 0;
      d.SequentialOK = false;
      d.SearchForSequentialEnabled = SearchForSequentialDefault;
      ofs += r.LenRec;
      fb.MaxPages = std::max(fb.MaxPages, r.NumRec);
    }
    fb.BlockLen = ofs;
  }
  // The counts must describe the files as they are: every allocation writes
  // at the end they give, so a damaged count would otherwise make the files
  // grow far beyond their contents.
  std::int64_t size = 0;
  if (!IsamFileSize(*fb.DatF, size)) return false;
  if (size < (static_cast<std::int64_t>(data.NumRec) + 1) * data.LenRec) return IsamFail(kIsamInconsistent);
  if (fb.IxF) {
    if (!IsamFileSize(*fb.IxF, size)) return false;
    if (size < (static_cast<std::int64_t>(fb.MaxPages) + 1) * fb.BlockLen) return IsamFail(kIsamInconsistent);
  }
  if (h.Mark != 0) return IsamFail(kIsamFileDefect);
  fb.DataBuffered = false;
  return true;
}

// A journal that holds no entry (empty, or ending at once) needs no repair.
bool JournalIsEmpty(platform::File& dia) {
  std::int64_t size = 0;
  if (!IsamFileSize(dia, size)) return false;
  if (size < 3) return true;
  std::uint16_t type = 0;
  if (!IsamReadAt(dia, 1, &type, sizeof type)) return false;
  return type == IsamDiaFlagSetMark;
}

IsamDiaState ClassifyDialogFile(platform::File& dia, int NrOfKeys) {
  std::int64_t size = 0;
  if (!IsamFileSize(dia, size)) return IsamDiaState::kNone;
  if (size == 1) return IsamDiaState::kRaw;
  if (size == IsamDiaFileLen(NrOfKeys, IsamEngine().NrOfWS) && size >= 3) {
    std::uint16_t word = 0;
    if (!IsamReadAt(dia, 1, &word, sizeof word)) return IsamDiaState::kNone;
    if (word == IsamDiaFlagSetMark) return IsamDiaState::kCorrect;
  }
  return IsamDiaState::kToRepair;
}

// How often an opener goes round "not there, created by someone else, gone
// again" before it gives up: a dialog file deleted between two steps each
// time is not a race any longer.
constexpr int kDiaOpenAttempts = 4;

// Opens the dialog file, creating it with one byte when it is used and
// missing. The create is exclusive: when another opener created the file
// first, this one opens that file and never cuts what the other may have
// written into it already (its flag sets, or the journal of an operation it
// did not finish). What the file holds is classified afterwards, under the
// opening-phase lock, whoever created it.
bool OpenDialogFile(IsamFileBlock& fb, bool R, bool RealNet, bool UseDiaFile) {
  for (int attempt = 0; attempt < kDiaOpenAttempts; ++attempt) {
    int dos_error = 0;
    if (IsamOpenFile(fb.DiaName, R, RealNet, fb.DiaF, &dos_error)) return true;
    if (dos_error != platform::kDosFileNotFound) return false;
    IsamClearStatus();
    if (!UseDiaFile) return true;  // none there, and none needed
    if (R) return IsamFail(kIsamNoDiaInReadOnly);
    std::unique_ptr<platform::File> created;
    int create_error = 0;
    if (IsamCreateNewFile(fb.DiaName, created, &create_error)) {
      const std::uint8_t byte0 = 0;
      if (!IsamWriteAt(*created, 0, &byte0, 1)) return false;
    } else if (create_error != platform::kDosFileExists) {
      return false;
    }
    IsamClearStatus();
  }
  return IsamFail(kIsamAccessError);
}

void Register(IsamFileBlock* fb) { IsamEngine().OpenFileBlocks.push_back(fb); }
void Unregister(IsamFileBlock* fb) {
  std::erase(IsamEngine().OpenFileBlocks, fb);
  IsamEngine().LastValid = nullptr;
}

}  // namespace

void BTCreateFileBlock(std::string_view name, std::int32_t DatSLen, int NumberOfKeys,
                       const IsamIndDescr& IndexDescr) {
  IsamClearStatus();
  if (DatSLen < IsamMinRecLen) {
    IsamFail(kIsamBadRecordLength);
    return;
  }
  if (NumberOfKeys < 0 || NumberOfKeys > MaxNrOfKeys) {
    IsamFail(kIsamBadNumberOfKeys);
    return;
  }
  // Key definitions are checked before any file is touched, so a bad
  // definition never costs an existing file block.
  for (int k = 0; k < NumberOfKeys; ++k) {
    if (IndexDescr.Key[k].KeyL < 1 || IndexDescr.Key[k].KeyL > MaxKeyLen) {
      IsamFail(kIsamCreateKeyTooLong);
      return;
    }
  }
  const auto names = IsamSplitFileNames(name);
  if (!names) {
    IsamFail(kIsamInvalidPath);
    return;
  }
  IsamDeleteFile(names->IxName);
  IsamDeleteFile(names->DiaName);
  IsamDeleteFile(names->DatName);

  std::vector<std::uint8_t> slot0(static_cast<std::size_t>(DatSLen), 0);
  IsamSmallInfoRec h{};
  h.FirstFree = IsamNoLink;
  h.NumberFree = 0;
  h.NumRec = 0;
  h.LenRec = DatSLen;
  h.NrOfKeys = NumberOfKeys;
  h.Mark = 0;
  std::memcpy(slot0.data(), &h, sizeof h);
  if (!WriteNewFile(names->DatName, slot0)) {
    const std::uint16_t code = IsamError;
    IsamDeleteFile(names->DatName);
    IsamFail(code);
    return;
  }
  if (NumberOfKeys > 0 && !WriteNewFile(names->IxName, BuildIndexBlock0(NumberOfKeys, IndexDescr))) {
    const std::uint16_t code = IsamError;
    IsamDeleteFile(names->IxName);
    IsamDeleteFile(names->DatName);
    IsamFail(code);
  }
}

void BTOpenFileBlock(IsamFileBlockPtr& out, std::string_view name, bool ReadOnly, bool AllReadOnly, bool Save,
                     bool Net) {
  IsamClearStatus();
  out = nullptr;
  if (!IsamEngine().Initialized) {
    IsamFail(kIsamNotInitialized);
    return;
  }
  const bool R = ReadOnly || AllReadOnly;
  const bool A = AllReadOnly;
  const bool S = Save && !R;
  const bool N = Net;
  // Flag sets, workstation numbers and the journal belong to the network
  // module; without it there is nothing that could keep them.
  if ((N || S) && !Hooks()) {
    IsamFail(kIsamNetInitError);
    return;
  }
  const bool RealNet = N && IsamEngine().Net != NoNet;
  const bool UseLock = RealNet && !A;
  const bool UseDiaFile = N ? !A : S;

  const auto names = IsamSplitFileNames(name);
  if (!names) {
    IsamFail(kIsamInvalidPath);
    return;
  }
  auto fb = std::make_unique<IsamFileBlock>();
  fb->DatName = names->DatName;
  fb->IxName = names->IxName;
  fb->DiaName = names->DiaName;
  fb->ReadOnlyFB = R;
  fb->AllReadOnlyFB = A;
  fb->SaveFB = S;
  fb->UseSlotCopies = !N && !S;

  // The dialog file: opened if it is there, created when it is used.
  if (!OpenDialogFile(*fb, R, RealNet, UseDiaFile)) return;
  if (UseLock && !Hooks()->LockOpeningPhase(*fb)) return;
  auto fail = [&]() {
    const std::uint16_t code = IsamError;
    if (UseLock) Hooks()->UnlockOpeningPhase(*fb);
    IsamFail(code);
  };

  // Data file, index file, descriptors.
  if (!IsamOpenFile(fb->DatName, R, RealNet, fb->DatF) || !LoadDescriptors(*fb, R, RealNet)) {
    fail();
    return;
  }

  // What the dialog file holds. One this opener has just created holds its
  // one byte (raw) unless another workstation got to it first.
  if (fb->DiaF) {
    fb->DiaState = ClassifyDialogFile(*fb->DiaF, fb->NrOfKeys);
    if (fb->DiaState == IsamDiaState::kNone) {
      fail();
      return;
    }
  }

  // The network record.
  if (N) {
    fb->NetRecord = std::make_unique<IsamNetSupport>();
    fb->NetRecord->AllStationsReadOnly = A;
    fb->NetRecord->SetLen = IsamSetLen(fb->NrOfKeys);
    fb->NetRecord->DiaLenM3 = fb->NetRecord->SetLen * (IsamEngine().NrOfWS + 1);
    if (RealNet && !A && !Hooks()->ClaimWorkStation(*fb)) {
      fail();
      return;
    }
  }

  // A journal left by a writer that did not finish.
  if (fb->DiaState == IsamDiaState::kToRepair) {
    const bool empty = JournalIsEmpty(*fb->DiaF);
    if (!IsamOK) {
      fail();
      return;
    }
    if (!empty) {
      if (R) {
        IsamFail(kIsamNoRepairReadOnly);
        fail();
        return;
      }
      // Without the save-mode module the journal cannot be applied; the
      // file block is refused and the journal kept for whoever can.
      if (!Hooks()) IsamFail(kIsamRepairFailed);
      if (!Hooks() || !Hooks()->RepairFileBlock(*fb)) {
        fail();
        return;
      }
    }
    fb->DiaState = IsamDiaState::kRaw;
  }

  // A fresh dialog file of a network block gets its flag sets; then the
  // opening phase is over.
  if (N && fb->DiaState == IsamDiaState::kRaw && !Hooks()->PutAllOnesFlagSet(*fb)) {
    fail();
    return;
  }
  if (UseLock && !Hooks()->UnlockOpeningPhase(*fb)) {
    IsamFail(kIsamOpenUnlockFailed);
    return;
  }

  // A dialog file nobody uses goes away.
  if (!UseDiaFile && fb->DiaF) {
    fb->DiaF.reset();
    if (!R) IsamDeleteFile(fb->DiaName);
    fb->DiaState = IsamDiaState::kNone;
  }

  out = fb.release();
  Register(out);
}

void BTCloseFileBlock(IsamFileBlockPtr& fbp) {
  IsamClearStatus();
  if (!IsamEngine().Initialized) {
    IsamFail(kIsamNotInitialized);
    return;
  }
  if (!IsamValidFileBlock(fbp)) {
    IsamFail(kIsamNotOpen);
    return;
  }
  IsamFileBlock& fb = *fbp;
  std::uint16_t lock_error = 0;
  if (fb.NetRecord && Hooks() && !Hooks()->ReleaseOnClose(fb)) lock_error = IsamError;
  // A lock period of a save-mode block without a network ends here as an
  // unlock would end it.
  if (!fb.NetRecord && fb.SaveFB && Hooks() && !Hooks()->UnLockFileBlock(fb)) lock_error = IsamError;
  if (Hooks()) Hooks()->BlockClosed(fb);

  bool clean = true;
  const bool no_net = !fb.NetRecord || IsamEngine().Net == NoNet;
  if (no_net && !fb.SaveFB && !fb.ReadOnlyFB) {
    // Pages first, then the keys' records, then the header: the mark goes
    // back to 0 only when everything before it reached the file.
    clean = IsamFlushPages(fb, true);
    for (int k = 1; k <= fb.NrOfKeys; ++k) {
      if (fb.Descr[k].InfoRecChanged && !IsamWriteInfoRec(fb, k)) clean = false;
    }
    // A block damaged by a failed operation keeps its mark: the next
    // opening then asks for a rebuild.
    if (clean) clean = IsamWriteDataHeader(fb, fb.Damaged ? 1 : 0) && !fb.Damaged;
  }
  IsamDropPages(fb, -1);
  IsamForgetSlots(fb);
  fb.PendingData.clear();
  fb.DiaF.reset();
  fb.IxF.reset();
  fb.DatF.reset();
  Unregister(fbp);
  delete fbp;
  fbp = nullptr;
  IsamClearStatus();
  if (lock_error != 0) {
    IsamFail(lock_error);
  } else if (!clean) {
    IsamFail(kIsamNotClosed);
  }
}

}  // namespace qv
