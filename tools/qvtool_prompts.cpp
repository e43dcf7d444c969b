// qvtool prompts: not written yet.
#include <cstdio>

#include "qvtool.h"

namespace qv::tool {

int RunPrompts(const Args&) {
  std::fprintf(stderr, "qvtool prompts: not available in this build yet\n");
  return 2;
}

}  // namespace qv::tool
