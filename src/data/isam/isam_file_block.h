// An open file block (IsamFileBlock) and its per-key descriptors
// (IsamDatIndDescr): the information records held in memory, the search path
// of each key and the bookkeeping flags.
//
// Only the engine's own modules touch these fields; callers hold an opaque
// IsamFileBlockPtr. Nothing here does I/O.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/isam/isam_format.h"
#include "platform/file_system.h"

namespace qv {

// One step of a key's search path: a page and the index of the current item
// in it (0 = before item 1).
struct IsamSearchStep {
  std::int32_t PageRef = 0;
  std::int32_t ItemArrPos = 0;
};

// Descriptor 0 is the data file, descriptor k is key k.
struct IsamDatIndDescr {
  // The information record (for the data file: its header) as held in memory.
  std::int32_t NumKeys = 0;  // KeysUsed
  std::int32_t FirstFree = IsamNoLink;
  std::int32_t NumberFree = 0;
  std::int32_t NumRec = 0;
  std::int32_t LenRec = 0;
  std::int32_t RootRef = 0;
  bool AllowDupKeys = false;

  int KeyLen = 0;                 // keys only
  std::int64_t BlockOfs = 0;      // keys only: offset of this key's slot in a block
  bool InfoRecChanged = false;    // the record in memory differs from the file
  bool IRChangedSaveN = false;    // written since this workstation locked the block
  bool FirstFreeChanged = false;  // the last allocation came from the free chain
  // The free chain has been walked since the record was (re)loaded: it is
  // acyclic, in range and NumberFree long. Whoever reloads the record from
  // the file clears this.
  bool FreeChainChecked = false;
  bool SearchForSequentialEnabled = SearchForSequentialDefault;
  bool SequentialOK = false;  // the search path is valid
  std::array<IsamSearchStep, MaxHeight> Path{};
  int PathInd = 0;  // depth of the path; 0 = no position
  // Entries stepped over since the position was last found or reset. A walk
  // can never pass more entries than the index holds; one that does runs
  // through a damaged tree whose pages are shared, and is stopped (10170).
  std::int32_t WalkSteps = 0;
  // The key BTNextKeyInPlace handed out last; its callers hold a view of it.
  IsamKeyStr WalkKey;
};

struct IsamNetSupport;  // network record, isam_net_hooks.h

// A page slot's bytes (PageLen of them): as the file holds them, or, when
// `dirty`, with a changed page that waits for the next commit point in its
// first `len` bytes. `checked`: the page they hold has passed
// IsamUnpackPage's checks (true until a write other than a whole page
// changes the slot). From `file_from` on the bytes are the file's; before
// it, past `len`, they may be those of a page superseded before it was
// written.
struct IsamSlotCopy {
  std::unique_ptr<std::uint8_t[]> bytes;
  // The items' key prefixes (IsamKeyPrefix), built for searches of a
  // checked copy once it has been searched unchanged a few times, and
  // invalid whenever the bytes change.
  std::unique_ptr<std::uint64_t[]> prefixes;
  bool prefixes_valid = false;
  std::uint8_t searched = 0;  // loads for searching since the bytes changed
  bool checked = false;
  bool dirty = false;
  std::uint32_t len = 0;
  std::uint32_t file_from = 0;
};

// A slot whose copy is dirty, by its place in the index file.
struct IsamDirtySlot {
  std::int64_t offset;
  int key;
  std::int32_t page;
};

// State of the dialog file found at opening.
enum class IsamDiaState : std::uint8_t { kNone, kRaw, kCorrect, kToRepair };

struct IsamFileBlock {
  static constexpr std::uint32_t kSignature = 0x4D415349;  // "ISAM"
  std::uint32_t Signature = kSignature;

  std::unique_ptr<platform::File> DatF;
  std::unique_ptr<platform::File> IxF;
  std::unique_ptr<platform::File> DiaF;
  std::string DatName;
  std::string IxName;
  std::string DiaName;

  int NrOfKeys = 0;
  std::int64_t BlockLen = 0;
  std::int32_t MaxPages = 0;
  std::vector<IsamDatIndDescr> Descr;  // 0 = data file, 1..NrOfKeys = keys

  bool DataBuffered = false;  // a modification is buffered since open / unlock
  bool ReadOnlyFB = false;
  bool AllReadOnlyFB = false;
  bool SaveFB = false;
  IsamDiaState DiaState = IsamDiaState::kNone;
  // An operation failed after it had begun changing pages: the tree may be
  // inconsistent, so closing keeps the modification mark set and the next
  // opening asks for a rebuild instead of reading a damaged index.
  bool Damaged = false;

  std::unique_ptr<IsamNetSupport> NetRecord;  // only when opened for network use

  // Data slots written in a save-mode transaction whose bytes from its start
  // are kept for the journal: their new bytes wait here (whole slots, by
  // reference number) and go to the data file at the commit. Every read of a
  // data slot looks here first.
  std::map<std::int32_t, std::vector<std::uint8_t>> PendingData;

  // Copies of page slots (isam_slot_cache.h): SlotCopies[k][p] for key k,
  // page p. Clean copies only when UseSlotCopies (nobody else writes the
  // index while the block is open); dirty ones, the changed pages held for
  // the next commit point, in every block, listed in DirtySlots.
  bool UseSlotCopies = false;
  std::vector<std::vector<IsamSlotCopy>> SlotCopies;
  std::vector<IsamDirtySlot> DirtySlots;
  // The index file grows by zero blocks to this length (0: it need not) at
  // the next commit point, before the pages written there.
  std::int64_t IxGrowTo = 0;

  IsamFileBlock();
  ~IsamFileBlock();

  std::int64_t PageOffset(int key, std::int32_t page) const {
    return static_cast<std::int64_t>(page) * BlockLen + Descr[key].BlockOfs;
  }
  std::int64_t RecOffset(std::int32_t ref) const { return static_cast<std::int64_t>(ref) * Descr[0].LenRec; }
};

using IsamFileBlockPtr = IsamFileBlock*;

}  // namespace qv
