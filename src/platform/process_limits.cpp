/*
 * Raises the soft open-file limit to a requested count if it is lower, failing when the hard limit
 * is too small.
 */
#include "platform/process_limits.h"

#include <sys/resource.h>

namespace qv::platform {

bool RaiseOpenFileLimit(int count) {
  if (count < 0) return false;
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
  const rlim_t wanted = static_cast<rlim_t>(count);
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur >= wanted) return true;
  if (lim.rlim_cur == RLIM_INFINITY) return true;
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < wanted) return false;
  // The hard limit is passed back as it was read.
  lim.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &lim) == 0;
}

}  // namespace qv::platform
