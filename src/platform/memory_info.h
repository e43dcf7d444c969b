// How much memory the program could still get, for the crash report's
// " - Memory  : " line (a DOS program reported its free heap there).
#pragma once

#include <cstdint>

namespace qv::platform {

// Bytes of memory available to the process now (the system's available
// physical memory); 0 when it cannot be told.
std::int64_t FreeMemoryBytes();

}  // namespace qv::platform
