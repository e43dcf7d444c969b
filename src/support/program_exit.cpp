/*
 * Ends the program by throwing, so destructors run while unwinding.
 */
#include "support/program_exit.h"

namespace qv {

void TerminateProgram(int exit_code) { throw ExitRequest{exit_code}; }

}  // namespace qv
