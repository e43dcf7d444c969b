// The ISAM engine: indexed-sequential file blocks (a fixed-length record file
// with up to 100 B-tree indexes) shared with the other programs of the BBS.
//
// Invariants the engine keeps for every file block it writes, and checks in
// everything it reads (IsamCheckFileBlock / CheckInvariants walk them all):
//  1. Data slot n lives at n * LenRec; slot 0 is the header; 1..NumRec exist.
//  2. A free chain (data records, and each key's pages) runs from FirstFree
//     through the first four bytes of each free slot; every link is -1 or in
//     1..NumRec, there is no cycle, and NumberFree counts the chain.
//  3. Page p of key k lives at p * BlockLen + BlockOfs(k); PageLen(k) is
//     62 * KeyLen + 564, and KeyLen is recovered from it (1..35).
//  4. Each key's pages form a B-tree of order 31: the root holds 1..62 items,
//     every other page 31..62; all leaves lie at one depth, at most 8.
//  5. A page is a leaf (every child reference 0) or an inner page (none 0),
//     and every child reference is in 1..NumRec of its key.
//  6. The in-order walk yields each entry once, strictly ascending under
//     IsamCompKeys; KeysUsed equals the number of entries.
//  7. The modification mark (byte 20 of the data file) is 1 from the first
//     buffered change until the header is written back at close (under a
//     network: at the unlock); a file found with the mark set is refused
//     (10010), at opening and, under a network, at BTLockFileBlock. A block
//     whose operation failed half-way keeps its mark, and so does a network
//     block in which an operation found damage (10170), so a damaged index
//     is never passed on.
//  8. The page buffer holds 8 pages for all file blocks; an updated page
//     that leaves it is held (a dirty copy of its slot) and every changed
//     page reaches the file at the block's commit points: its close without
//     a network, its unlock under one, the end of a save-mode transaction
//     (and before, only to keep within the copies' budget, or beyond 32
//     pages of a lock period under a network). In file order, adjacent
//     slots in one write.
//  9. Save mode: a lock period (with or without a network) is the unit a
//     crash undoes; outside one, each modifying operation (isam_net.h 5, 6).
//
// Every operation sets IsamOK and IsamError (isam_engine.h). Without network
// hooks installed (isam_net_hooks.h) the engine runs without a network:
// opening with `net` or `save` fails with 10310.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "data/isam/isam_engine.h"
#include "data/isam/isam_errors.h"
#include "data/isam/isam_file_block.h"
#include "data/isam/isam_format.h"
#include "platform/file_system.h"

namespace qv {

// Starts the engine. `heap_reserve` of 0x40000000 or more asks for the
// smallest page buffer; the ring is always MaxHeight entries. Returns the
// number of page buffer entries (0 on failure).
std::int32_t BTInitIsam(NetSupportType net, std::int32_t heap_reserve, std::int32_t ems_pages);
// Ends the engine: closes every open file block (errors ignored).
void BTExitIsam();
// Gives the engine its buffer for variable-length records. This program has
// none, so the buffer is kept and never used; it only has to exist.
void BTSetVariableRecBuffer(std::int32_t size);
// Raises the process's open-file limit to at least `count` handles.
void ExtendHandles(int count);

void BTCreateFileBlock(std::string_view name, std::int32_t DatSLen, int NumberOfKeys,
                       const IsamIndDescr& IndexDescr);
void BTOpenFileBlock(IsamFileBlockPtr& fb, std::string_view name, bool ReadOnly, bool AllReadOnly, bool Save,
                     bool Net);
void BTCloseFileBlock(IsamFileBlockPtr& fb);
void BTLockFileBlock(IsamFileBlockPtr fb);
void BTUnLockFileBlock(IsamFileBlockPtr fb);

// Data records. The buffer must hold at least LenRec bytes.
void BTGetRec(IsamFileBlockPtr fb, std::int32_t ref, std::span<std::uint8_t> buffer, bool ISOLock);
void BTPutRec(IsamFileBlockPtr fb, std::int32_t ref, std::span<const std::uint8_t> buffer, bool ISOLock);
// Allocates a record (free chain first) and writes it; `ref` receives it.
void BTAddRec(IsamFileBlockPtr fb, std::int32_t& ref, std::span<const std::uint8_t> buffer);
// Puts a record on the free chain (its first four bytes become the link).
void BTDeleteRec(IsamFileBlockPtr fb, std::int32_t ref);

template <typename T>
requires std::is_trivially_copyable_v<T>
void BTGetRec(IsamFileBlockPtr fb, std::int32_t ref, T& rec, bool ISOLock) {
  BTGetRec(fb, ref, std::span(reinterpret_cast<std::uint8_t*>(&rec), sizeof(T)), ISOLock);
}
template <typename T>
requires std::is_trivially_copyable_v<T>
void BTPutRec(IsamFileBlockPtr fb, std::int32_t ref, const T& rec, bool ISOLock) {
  BTPutRec(fb, ref, std::span(reinterpret_cast<const std::uint8_t*>(&rec), sizeof(T)), ISOLock);
}

// Keys. A key is cut to MaxKeyLen characters where the rules say so.
void BTFindKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string_view key);
void BTSearchKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string& key);
void BTNextKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string& key);
// BTNextKey without copying the key out: `key` views the engine's own copy
// of it, which stays as it is until the next BTNextKeyInPlace on this key
// or the block's close. Handed back unchanged, it is what a walk goes on
// from after the index changed, as BTNextKey's `key` is.
void BTNextKeyInPlace(IsamFileBlockPtr fb, int KeyNr, std::int32_t& ref, std::string_view& key);
void BTClearKey(IsamFileBlockPtr fb, int KeyNr);
std::int32_t BTUsedKeys(IsamFileBlockPtr fb, int KeyNr);
void BTAddKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t ref, std::string_view key);
void BTDeleteKey(IsamFileBlockPtr fb, int KeyNr, std::int32_t ref, std::string_view key);

// Facts of an open file block (0 when it is not valid).
std::int32_t BTDatLen(IsamFileBlockPtr fb);  // LenRec of the data file
int BTNrOfKeys(IsamFileBlockPtr fb);
std::int32_t BTFileLen(IsamFileBlockPtr fb);   // NumRec: highest record number
std::int32_t BTUsedRecs(IsamFileBlockPtr fb);  // NumRec - NumberFree

// The byte-range lock primitive on any open file, by network variant.
bool BTIsamLockRecord(std::int32_t start, std::int32_t len, platform::File& handle, std::int32_t timeout_ms,
                      std::int32_t delay_ms);
// The range locked within `wait_ms`, waited for on the lock itself.
bool BTIsamWaitLockRecord(std::int32_t start, std::int32_t len, platform::File& handle, std::int32_t wait_ms);
bool BTIsamUnLockRecord(std::int32_t start, std::int32_t len, platform::File& handle);

// The class (0..4) of the current IsamError.
int BTIsamErrorClass();

}  // namespace qv
