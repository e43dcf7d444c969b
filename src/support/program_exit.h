// Ending the program. Every path that ends the door (a fatal error, the help
// text, a refused start-up) calls TerminateProgram, which never returns: it
// unwinds to main() with the exit code, so that tests can catch the request
// and check the exit code and what was or was not written.
#pragma once

namespace qv {

struct ExitRequest {
  int code;
};

[[noreturn]] void TerminateProgram(int exit_code);

}  // namespace qv
