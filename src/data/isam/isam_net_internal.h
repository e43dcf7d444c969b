// What the files of the network and save-mode module share: flag sets, the
// flag-set area, workstation numbers, the journal and its repair. Nothing
// outside isam_net*.cpp, isam_save_journal.cpp and isam_repair.cpp includes
// this header.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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

// The save-mode journal of the operation in progress, per file block.
class SaveJournal {
 public:
  bool BeforePageChange(IsamFileBlock& fb, int key, std::int32_t page_nr, const IsamPage* page);
  bool BeforeInfoRecChange(IsamFileBlock& fb, int ind);
  void FreeSlotTaken(IsamFileBlock& fb, int ind, std::int32_t slot, std::int32_t link);
  bool BeforePageWrite(IsamFileBlock& fb);
  void EndSaveOperation(IsamFileBlock& fb, bool ok, std::uint16_t repaired_code);
  // Forgets every operation in progress (engine restarted).
  void Clear() { ops_.clear(); }

 private:
  struct InfoRecEntry {
    int ind = 0;
    SavedInfoRec bir{};
    // The link the head of the free chain held when the record was
    // journaled, or kNoFreeSlotTaken for an empty chain.
    std::int32_t sff = kNoFreeSlotTaken;
    bool head_taken = false;
  };
  struct Operation {
    const IsamFileBlock* fb = nullptr;
    std::int64_t end = 1;                             // where the next entry goes
    bool dirty = false;                               // entries written since the last commit
    bool failed = false;                              // a journal write failed: the operation must be undone
    std::vector<std::pair<int, std::int32_t>> pages;  // (key, page) journaled or new
    std::vector<std::pair<int, std::int32_t>> taken;  // slots taken from a free chain
    std::vector<InfoRecEntry> info_recs;
  };

  Operation* Find(const IsamFileBlock& fb);
  Operation* Begin(IsamFileBlock& fb);
  bool Append(IsamFileBlock& fb, Operation& op, const std::uint8_t* bytes, std::size_t n);
  bool AppendInfoRec(IsamFileBlock& fb, Operation& op, int ind, const SavedInfoRec& bir, std::int32_t sff);
  bool Finish(IsamFileBlock& fb, Operation& op);
  void Forget(const IsamFileBlock& fb);

  std::vector<Operation> ops_;  // a few at most: one per block with an operation running
};

}  // namespace qv::isamnet
