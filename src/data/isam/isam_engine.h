// The ISAM engine's program-wide state: the status of the last operation,
// the network variant, the page buffer and the list of open file blocks.
//
// One instance (IsamEngine()). Every module of the engine reports through
// IsamFail/IsamFailDos here; none keeps state of its own elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/isam/isam_errors.h"
#include "data/isam/isam_file_block.h"
#include "data/isam/isam_page_buffer.h"
#include "data/isam/isam_slot_cache.h"
#include "records/qvtype_basic.h"

namespace qv {

// The configuration's network type (NoNet, Novell, MsNet) is the engine's.
using NetSupportType = TNetSupportType;

class IsamNetHooks;

// The position a walk reached in a leaf, kept between two BTNextKey calls so
// that the next step reads the following item in place. Only the walk step
// that armed it may use it: every other operation starts with
// IsamClearStatus, which disarms it, so nothing can have changed the page,
// the ring or the key's path in between. The leaf's ring entry is the most
// recently used one when the cursor is armed and stays so while it steps.
struct IsamWalkCursor {
  const IsamFileBlock* fb = nullptr;  // nullptr: not armed
  int key = 0;
  std::int32_t left = 0;               // steps it may take (0 unarmed): items after `item`, within the count
  const std::uint8_t* item = nullptr;  // the item handed out last (packed or unpacked)
  const std::uint8_t* end = nullptr;   // the end of the page's bytes
  std::size_t stride = 0;
  std::int32_t* pos = nullptr;     // the path's ItemArrPos in the leaf
  std::int32_t* steps = nullptr;   // the key's WalkSteps
  IsamKeyStr* walk_key = nullptr;  // the key's WalkKey
};

struct IsamEngineState {
  // Status of the last operation; each operation starts with true / 0.
  bool IsamOK = true;
  std::uint16_t IsamError = 0;
  int IsamDOSError = 0;  // first failing DOS error of the operation
  int IsamDOSFunc = 0;   // and its DOS function number

  bool Initialized = false;
  NetSupportType Net = NoNet;
  int NrOfWS = 0;
  IsamPageBuffer PageBuffer;
  IsamSlotCacheState SlotCache;
  std::vector<std::uint8_t> VariableRecBuffer;  // BTSetVariableRecBuffer; unused
  std::vector<IsamFileBlock*> OpenFileBlocks;
  IsamFileBlock* LastValid = nullptr;  // the block last found in OpenFileBlocks (cleared when one leaves)
  IsamNetHooks* NetHooks = nullptr;
  IsamWalkCursor Walk;
};

// Constant-initialized: reached on every step of a walk, with no guard.
inline constinit IsamEngineState g_isam_engine_state{};
inline IsamEngineState& IsamEngine() { return g_isam_engine_state; }

// The status under the names the BBS's modules use.
inline bool& IsamOK = IsamEngine().IsamOK;
inline std::uint16_t& IsamError = IsamEngine().IsamError;

// Sets IsamOK true and IsamError 0 (start of every operation), and
// disarms the walk cursor.
inline void IsamClearStatus() {
  IsamEngineState& e = IsamEngine();
  e.Walk.fb = nullptr;
  e.Walk.left = 0;
  e.IsamOK = true;
  e.IsamError = 0;
  e.IsamDOSError = 0;
  e.IsamDOSFunc = 0;
}
// Records a failure with an engine code; returns false for `return IsamFail(..)`.
bool IsamFail(std::uint16_t code);
// Records a failed DOS call (mapped to an engine code) and returns false.
bool IsamFailDos(int dos_error, IsamDosOp op);

// Shuts the engine down and restores the state of program start: closes
// every open file block (errors ignored) and frees the page buffer.
void IsamResetEngine();

}  // namespace qv
