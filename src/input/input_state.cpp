/*
 * Builds the one shared InputState on the first Input() call.
 */
#include "input/input_state.h"

namespace qv {

InputState& Input() {
  static InputState state;
  return state;
}

}  // namespace qv
