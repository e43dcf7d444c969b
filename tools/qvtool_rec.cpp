// qvtool rec: not written yet.
#include <cstdio>

#include "qvtool.h"

namespace qv::tool {

int RunRec(const Args&) {
  std::fprintf(stderr, "qvtool rec: not available in this build yet\n");
  return 2;
}

}  // namespace qv::tool
