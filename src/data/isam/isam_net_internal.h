// What the files of the network and save-mode module share: flag sets, the
// flag-set area, workstation numbers, the journal and its repair. Nothing
// outside isam_net*.cpp, isam_save_journal.cpp and isam_repair.cpp includes
// this header.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <list>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data/isam/isam_engine.h"
#include "data/isam/isam_file_block.h"
#include "data/isam/isam_net_hooks.h"

namespace qv::isamnet {

// --- Flag sets (isam_net_flagset.cpp) ---------------------------------------

// SetLen bytes; bit i lives in byte i div 8, value 1 shl (i mod 8).
using FlagSet = std::vector<std::uint8_t>;

// Little-endian fields inside journal entries and packed records.
inline std::int32_t S32At(const std::uint8_t* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint16_t U16At(const std::uint8_t* p) {
  std::uint16_t v = 0;
  std::memcpy(&v, p, 2);
  return v;
}

inline IsamNetSupport& Net(IsamFileBlock& fb) { return *fb.NetRecord; }
inline std::int32_t SetLenOf(const IsamFileBlock& fb) {
  return fb.NetRecord ? fb.NetRecord->SetLen : IsamSetLen(fb.NrOfKeys);
}
// The bit that says "something changed at all".
inline int ChangedBit(const IsamFileBlock& fb) { return fb.NrOfKeys + 1; }
inline void SetBit(FlagSet& s, int i) {
  s[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(1u << (i % 8));
}
inline bool TestBit(const FlagSet& s, int i) {
  return (s[static_cast<std::size_t>(i / 8)] >> (i % 8) & 1u) != 0;
}
FlagSet EmptyFlagSet(const IsamFileBlock& fb);
// Bits 0..NrOfKeys + 1: everything changed.
FlagSet AllOnesFlagSet(const IsamFileBlock& fb);

// Offset of workstation w's slot in the dialog file.
inline std::int64_t SlotOffset(const IsamFileBlock& fb, int w) {
  return 3 + static_cast<std::int64_t>(w) * SetLenOf(fb);
}
// The engine runs a network variant and this block takes part in it.
inline bool RealNet(const IsamFileBlock& fb) { return fb.NetRecord && IsamEngine().Net != NoNet; }

// IsamPutFlagSet: or `set` into every other workstation's slot, zero the own
// one, and put the word 2000 at offset 1. The caller holds the whole area.
bool IsamPutFlagSet(IsamFileBlock& fb, const FlagSet& set);
// IsamReactOnFlagSet: drop exactly what `set` names (sets ReloadAll on failure).
bool IsamReactOnFlagSet(IsamFileBlock& fb, const FlagSet& set);
// Steps 2-4 of the read prefix: read the own slot and react, or (flag sets
// not valid) repair and rewrite them. `whole_area_held`: the caller holds
// the whole flag-set area, so the other slots need not be locked.
bool IsamReadNetSteps(IsamFileBlock& fb, bool whole_area_held);

// --- Information records ------------------------------------------------------

// An information record as the journal keeps it (26 bytes). For the data
// file (descriptor 0) the first 21 bytes are the data file's header, with
// NrOfKeys at offset 16 and the mark at 20; the rest is zero.
using SavedInfoRec = std::array<std::uint8_t, 26>;
SavedInfoRec CurrentInfoRec(const IsamFileBlock& fb, int ind);
// Reads information record `ind` from its file into the descriptor,
// dropping whatever depended on the old one (10170 for a record that does not
// fit the block).
bool IsamReloadInfoRec(IsamFileBlock& fb, int ind);
// Writes `rec` as information record `ind` and makes the descriptor equal to
// it (10180 for a record that does not fit the block).
bool IsamRestoreInfoRec(IsamFileBlock& fb, int ind, const SavedInfoRec& rec);

// --- Workstation numbers (isam_net_workstation.cpp) ---------------------------

// Tries w = start, start - 1, ..., 1, NrOfWS, ..., start + 1 (fails 10306).
bool IsamDetermineLocalWSNr(IsamFileBlock& fb, int start);
bool IsamReleaseLocalWSNr(IsamFileBlock& fb);

// --- Save mode (isam_save_journal.cpp, isam_repair.cpp) -----------------------

// Commits a file (fdatasync). Failure is the DOS error's engine code.
bool IsamCommit(platform::File& f);
// IsamRepairFileBlock: applies the journal of the dialog file in file order
// and cuts it back to one byte. Not in read-only mode (10430); a journal
// that cannot be applied fails with 10180 and is left as it was.
bool IsamRepairFileBlock(IsamFileBlock& fb);
// The dialog file holds journal entries that nobody has applied yet.
bool IsamJournalPending(IsamFileBlock& fb, bool& pending);

// Entry layout (fixed by the files other programs write).
inline constexpr std::size_t kInfoRecEntryLen = 34;  // IST, IndNr, BIR, SFF
inline constexpr std::size_t kInfoRecEntrySffAt = 30;
inline constexpr std::int32_t kNoFreeSlotTaken = -2;  // SFF when no slot was taken
// Byte 21 of a saved record is a filler that writers set to 0 (DummyFill of a
// key's record; past the 21 bytes of the data file's header). This engine
// sets it in an entry that only re-links a further slot taken from a free
// chain; its record is not restored.
inline constexpr std::size_t kRelinkOnlyAt = 21;
inline constexpr std::uint8_t kRelinkOnlyMark = 1;
inline constexpr std::size_t kPageEntryHeadLen = 6;  // n, key number, 2 bytes unused
inline constexpr std::size_t kPageEntryTailLen = 8;  // page number, BckwPageRef
inline std::size_t PageEntryLen(int n, int KeyLen) {
  return kPageEntryHeadLen +
         static_cast<std::size_t>(n) * static_cast<std::size_t>(IsamPackedItemLen(KeyLen)) +
         kPageEntryTailLen;
}

// The journal of a record's bytes, kept past the end entry (type 2000) of a
// journal: readers of the format stop at that entry, this engine's repair
// goes on and puts the data slots back as well. After the end entry: the
// tag, the number of slots, LenRec, then per slot its reference (s32) and
// its LenRec bytes.
inline constexpr std::uint32_t kDataImagesTag = 0x49525651;  // "QVRI"
inline constexpr std::size_t kDataImagesHeadLen = 12;        // tag, count, LenRec

// The save-mode journal of the transaction in progress, per file block: a
// lock period (BTLockFileBlock to BTUnLockFileBlock) or, outside one, a
// single modifying operation. Each page, information record and data slot
// is journaled once per transaction, as it was when the transaction began,
// so that the entries give back that state in whatever order they are
// applied.
class SaveJournal {
 public:
  void BeginLockPeriod(IsamFileBlock& fb);
  // Commits the lock period (false: it failed and was undone, status set).
  bool EndLockPeriod(IsamFileBlock& fb);
  bool BeforePageChange(IsamFileBlock& fb, int key, std::int32_t page_nr, const IsamPage* page);
  bool BeforeInfoRecChange(IsamFileBlock& fb, int ind);
  void FreeSlotTaken(IsamFileBlock& fb, int ind, std::int32_t slot, std::int32_t link);
  bool BeforePageWrite(IsamFileBlock& fb);
  bool BeforeDataWrite(IsamFileBlock& fb, std::int32_t ref, bool releasing, bool& defer);
  void EndSaveOperation(IsamFileBlock& fb, bool ok, std::uint16_t repaired_code);
  void Forget(const IsamFileBlock& fb);
  // Forgets every transaction in progress (engine restarted).
  void Clear() { txs_.clear(); }

 private:
  struct InfoRecEntry {
    int ind = 0;
    SavedInfoRec bir{};
    // The link the head of the free chain held when the record was
    // journaled, or kNoFreeSlotTaken for an empty chain.
    std::int32_t sff = kNoFreeSlotTaken;
    bool head_taken = false;
  };
  // Where the journal stood when the current operation began: an operation
  // that fails without changing anything takes its entries back.
  struct Mark {
    std::int64_t end = 1;
    std::size_t info_recs = 0;
    std::size_t covered = 0;
    std::size_t images = 0;
  };
  struct Transaction {
    const IsamFileBlock* fb = nullptr;
    bool lock_period = false;
    bool started = false;                 // the dialog file has been checked and holds this journal
    std::int64_t end = 1;                 // where the next entry goes
    bool dirty = false;                   // entries written since the last commit
    bool failed = false;                  // a journal write failed: the transaction must be undone
    bool data_written = false;            // the data file has been written
    std::vector<InfoRecEntry> info_recs;  // at most one per descriptor
    // Slots whose state from the start is already restorable, by (ind, slot):
    // pages journaled or allocated, data slots kept or allocated, free slots
    // whose link is journaled. In the order they were added (for the mark).
    std::vector<std::uint64_t> covered_order;
    std::unordered_set<std::uint64_t> covered;
    // Data slots live at the start that the transaction writes: their bytes
    // from the start, in the order taken.
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> images;
    Mark mark;
  };

  Transaction* Find(const IsamFileBlock& fb);
  Transaction* Begin(IsamFileBlock& fb);
  bool Append(IsamFileBlock& fb, Transaction& t, const std::uint8_t* bytes, std::size_t n);
  bool AppendInfoRec(IsamFileBlock& fb, Transaction& t, int ind, const SavedInfoRec& bir, std::int32_t sff);
  bool CommitJournal(IsamFileBlock& fb, Transaction& t);
  bool Covered(const Transaction& t, int ind, std::int32_t slot) const;
  void Cover(Transaction& t, int ind, std::int32_t slot);
  const InfoRecEntry* InfoRec(const Transaction& t, int ind) const;
  bool AppendRelink(IsamFileBlock& fb, Transaction& t, const InfoRecEntry& e, std::int32_t slot,
                    std::int32_t link);
  bool Finish(IsamFileBlock& fb, Transaction& t);
  // Puts the files back to the start of the transaction; the transaction
  // goes on empty when it is a lock period. Sets the status.
  void Undo(IsamFileBlock& fb, std::uint16_t op_error, std::uint16_t repaired_code, bool keep_not_found);
  bool TakeBack(IsamFileBlock& fb, Transaction& t);

  std::list<Transaction> txs_;  // a few at most: one per block with a transaction running
};

}  // namespace qv::isamnet
