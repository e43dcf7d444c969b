// Limits of the running process that DOS programs used to raise themselves
// (the size of the file handle table).
#pragma once

namespace qv::platform {

// Raises the soft limit of open files to at least `count` (never above the
// hard limit, never lowering it). True when `count` handles are allowed.
bool RaiseOpenFileLimit(int count);

}  // namespace qv::platform
