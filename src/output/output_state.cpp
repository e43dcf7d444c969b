/*
 * Keeps one output state, built on first use, and resets it by rebuilding it in place.
 */
#include "output/output_state.h"

#include <memory>

#include "output/local_bell.h"

namespace qv {

OutputState::OutputState() { Hooks.LocalBellProc = LocalBell; }

void OutputState::Reset() {
  std::destroy_at(this);
  std::construct_at(this);
}

OutputState& Out() {
  static OutputState state;
  return state;
}

}  // namespace qv
