// fennick: the netmail door. main() only turns an exit request into the
// process exit code; the door's flow lives in door/.
#include <cstdio>

#include "support/program_exit.h"

int main(int argc, char** argv) {
  try {
    std::fprintf(stderr, "fennick: the door's main flow is not wired up yet\n");
    return 2;
  } catch (const qv::ExitRequest& e) {
    return e.code;
  }
}
