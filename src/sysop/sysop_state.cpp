/*
 * Holds the one SysopState, built at the first call.
 */
#include "sysop/sysop_state.h"

namespace qv {

SysopState& Sysop() {
  static SysopState state;
  return state;
}

}  // namespace qv
