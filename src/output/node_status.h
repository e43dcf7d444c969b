// The one-line status of a node for texts that leave the screen (the
// activity log): "Waiting for calls.", "Not available." or who is on it.
//
// Must never: lock the node record (it only looks), or fail: a node the
// node information file does not hold, or a file not open yet, gives the
// empty text.
#pragma once

#include <string>

namespace qv {

std::string NodeStatus(unsigned Node);

}  // namespace qv
