// ExistFile on the current file system. Kept apart from the path-text helpers
// so that those link without a file system.
#include "platform/dos_names.h"
#include "platform/file_system.h"

namespace qv::platform {

bool ExistFile(std::string_view name) { return !name.empty() && CurrentFs().Exists(name); }

}  // namespace qv::platform
