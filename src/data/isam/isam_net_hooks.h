// The points where network locking and save mode hook into the engine.
//
// The engine without a network (NoNet) runs with no hooks installed; then a
// file block cannot be opened with net or save set (error 10310). The
// network and save-mode module implements IsamNetHooks and installs it with
// IsamSetNetHooks; the engine calls it exactly at the points named below and
// never decides anything about flag sets, workstation numbers or journals
// itself.
//
// What a hook must keep true when it changes engine state behind an
// operation's back:
//  - reloading information record k from the file (a flag set names it):
//    clear SequentialOK and FreeChainChecked of descriptor k, raise MaxPages
//    to its NumRec, and drop its buffered pages without writing them
//    (IsamDropPages);
//  - writing pages itself (journal repair): drop the block's buffered pages
//    first. Blocks with hooks never keep slot copies (isam_slot_cache.h).
#pragma once

#include <cstdint>

#include "data/isam/isam_file_block.h"

namespace qv {

// The network record of a file block opened for network use.
struct IsamNetSupport {
  bool Locked = false;  // this workstation holds the file block lock
  bool ReadLocked = false;
  bool FlagSetReadLocked = false;  // own flag-set slot locked for the current operation
  bool AllStationsReadOnly = false;
  bool ReloadAll = false;
  bool SaveFileBlockRepaired = false;
  std::int32_t DiaLenM3 = 0;  // SetLen * (NrOfWS + 1): the flag-set area
  std::int32_t SetLen = 0;
  std::int32_t LocalWSNr = 0;  // 0 when not under a network
};

class IsamNetHooks {
 public:
  virtual ~IsamNetHooks() = default;

  // --- Opening and closing ---------------------------------------------
  // Locks NrOfWS + 1 bytes from offset 3 of the dialog file for the opening
  // phase (fails 10355) and releases them (fails 10342).
  virtual bool LockOpeningPhase(IsamFileBlock& fb) = 0;
  virtual bool UnlockOpeningPhase(IsamFileBlock& fb) = 0;
  // Claims a workstation number (IsamDetermineLocalWSNr); fails 10306.
  virtual bool ClaimWorkStation(IsamFileBlock& fb) = 0;
  // Applies the journal of the dialog file (IsamRepairFileBlock); fails 10180.
  virtual bool RepairFileBlock(IsamFileBlock& fb) = 0;
  // Writes a flag set with every bit on to every workstation (IsamPutFlagSet).
  virtual bool PutAllOnesFlagSet(IsamFileBlock& fb) = 0;
  // Closing with a network record: release record locks and the file block
  // lock (fails 10322/10323) and the workstation number.
  virtual bool ReleaseOnClose(IsamFileBlock& fb) = 0;

  // --- Reading operations on a network block not locked by us -----------
  // IsamReadNetPrefix: lock the own slot and react to the flag set.
  virtual bool ReadPrefix(IsamFileBlock& fb) = 0;
  // Unlocks the slot the read prefix locked (fails 10341).
  virtual bool EndRead(IsamFileBlock& fb) = 0;

  // --- The whole-file-block write lock -----------------------------------
  // For a network block, and for a save-mode block without one: there the
  // lock takes no lock but opens a lock period all the same, the unit that
  // the journal undoes (unlocking commits it).
  virtual bool LockFileBlock(IsamFileBlock& fb) = 0;
  virtual bool UnLockFileBlock(IsamFileBlock& fb) = 0;

  // --- Save mode -----------------------------------------------------------
  // Before a page is changed for the first time in the operation (its image
  // in `page`, or nullptr when the page is not buffered), journal it.
  virtual bool BeforePageChange(IsamFileBlock& fb, int key, std::int32_t page_nr, const IsamPage* page) = 0;
  // Before the information record `ind` (0 = data file) changes.
  virtual bool BeforeInfoRecChange(IsamFileBlock& fb, int ind) = 0;
  // A free slot was taken from the chain of `ind`; `link` is what it held.
  virtual void FreeSlotTaken(IsamFileBlock& fb, int ind, std::int32_t slot, std::int32_t link) = 0;
  // Before an updated, journaled page is written over in the index file.
  virtual bool BeforePageWrite(IsamFileBlock& fb, int key, std::int32_t page_nr) = 0;
  // Before data slot `ref` is written (`releasing`: with the link of the
  // free chain). `defer` tells the engine to keep the new bytes in
  // PendingData until the commit instead of writing them now.
  virtual bool BeforeDataWrite(IsamFileBlock& fb, std::int32_t ref, bool releasing, bool& defer) = 0;
  // End of a modifying operation in save mode. Outside a lock period: write
  // pages and information records and empty the journal (`ok`), or undo
  // from the journal and, when that worked, report `repaired_code` (10001
  // add-record ... 10005 put-record). In a lock period an operation that
  // worked is part of it; one that failed after changing something undoes
  // the whole lock period. An operation refused before it changed anything
  // keeps its code. Sets the engine status itself.
  virtual void EndSaveOperation(IsamFileBlock& fb, bool ok, std::uint16_t repaired_code) = 0;
  // The block is closed: whatever the module keeps for it goes.
  virtual void BlockClosed(IsamFileBlock& fb) = 0;
};

// Installs the hooks (nullptr removes them); returns the previous ones.
IsamNetHooks* IsamSetNetHooks(IsamNetHooks* hooks);

}  // namespace qv
