// Where this run lives: the BBS home directory and the node number, found
// from QVNODEID, from the name of the node work directory the door was
// started in, or from the pool of automatic node numbers; and the names of
// the node work directory.
//
// The door can be started in the home directory with QVNODEID set, or inside
// a node work directory ...\QVWORK\NODE<n>, which supplies the number; in
// both cases the home directory becomes the current directory.
//
// Must never: pick a node number out of range (0..250), or change the
// current directory except to the home directory.
#pragma once

#include "data/config_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t kMaxHomePath = 79;
inline constexpr std::size_t kMaxNodeDir = 67;
inline constexpr std::string_view kNodeDirMark = "QVWORK\\NODE";

// Sets HomePath and the node number (see above); UseZavevadiNode when no
// source gave one. May take a number from the automatic pool.
void InitNodePaths(std::uint8_t& node);
// HomePath + "QVWORK\NODE" + NodeId, no trailing backslash.
void QvWorkDir(std::string& S);
std::string QvWorkDir();
// Deletes the file; true when that succeeded.
bool EraseFile(std::string_view name);

}  // namespace qv
