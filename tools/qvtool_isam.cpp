// qvtool isam: not written yet.
#include <cstdio>

#include "qvtool.h"

namespace qv::tool {

int RunIsam(const Args&) {
  std::fprintf(stderr, "qvtool isam: not available in this build yet\n");
  return 2;
}

}  // namespace qv::tool
