// qvtool nodelist: not written yet.
#include <cstdio>

#include "qvtool.h"

namespace qv::tool {

int RunNodelist(const Args&) {
  std::fprintf(stderr, "qvtool nodelist: not available in this build yet\n");
  return 2;
}

}  // namespace qv::tool
