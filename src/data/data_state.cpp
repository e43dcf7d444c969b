/*
 * Hands out the program's single DataState, built on first use.
 */
#include "data/data_state.h"

namespace qv {

DataState& Data() {
  static DataState state;
  return state;
}

}  // namespace qv
