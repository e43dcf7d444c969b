// qvtool demo: not written yet.
#include <cstdio>

#include "qvtool.h"

namespace qv::tool {

int RunDemo(const Args&) {
  std::fprintf(stderr, "qvtool demo: not available in this build yet\n");
  return 2;
}

}  // namespace qv::tool
