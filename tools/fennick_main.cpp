// fennick: the netmail door. main() hands the command line to the door and
// turns an exit request into the process exit code; the flow lives in door/.
#include <cstdio>
#include <string>

#include "door/fennick.h"
#include "support/program_exit.h"

int main(int argc, char** argv) {
  try {
    // Start-up gives option arguments to the door's callback first.
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      bool ask = false;
      if (!arg.empty() && (arg[0] == '/' || arg[0] == '-' || arg[0] == '?')) qv::ProcessCommands(arg, ask);
    }
    std::fprintf(stderr, "fennick: the visit start-up is not built yet; only /? works in this build\n");
    return 2;
  } catch (const qv::ExitRequest& e) {
    return e.code;
  }
}
