/*
 * Multiplies the system's available page count by its page size, in 64 bits; a failed query gives
 * 0.
 */
#include "platform/memory_info.h"

#include <unistd.h>

namespace qv::platform {

std::int64_t FreeMemoryBytes() {
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::int64_t>(pages) * page_size;
}

}  // namespace qv::platform
