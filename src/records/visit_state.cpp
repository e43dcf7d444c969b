/*
 * Builds the shared state on the first Visit() call.
 */
#include "records/visit_state.h"

namespace qv {

VisitState& Visit() {
  static VisitState state;
  return state;
}

// Assigns in place, so earlier references stay valid.
void ResetVisitState() { Visit() = VisitState{}; }

}  // namespace qv
