// Other processes: a program started with its own environment, directory
// and inherited descriptors (the door a launcher starts for a caller), a
// worker forked to serve one caller, waiting for either, and a stop request
// from the terminal or the service manager.
//
// Must never: leave a zombie behind a caller that waits (WaitChild and
// ReapChild collect the status), or let a started program inherit a
// descriptor it was not given.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::platform {

struct ChildProgram {
  std::string program;  // a path, or a name looked up in PATH
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // set on top of this process's
  std::string cwd;                                       // native; empty: this process's
  std::vector<int> inherit;  // descriptors it keeps (close-on-exec cleared in the child only)
  bool null_stdin = true;    // standard input from /dev/null
};

// The process id, or -1 with `error` (the program not found is reported
// here, not by a child that ends at once).
int StartChild(const ChildProgram& child, std::string& error);

// Forks a worker that runs `body` and ends with its result; the process id
// or -1.
int ForkWorker(const std::function<int()>& body);

// The exit status once the child has ended (128 + the signal's number when
// a signal ended it); blocking waits through interruptions.
int WaitChild(int pid);
// An ended child, without waiting: its process id and exit status.
std::optional<std::pair<int, int>> ReapChild();

// SIGINT, SIGTERM and SIGHUP only ask the program to stop (and interrupt a
// wait for a connection); a started program gets the default actions back.
void CatchStopSignals();
bool StopRequested();

}  // namespace qv::platform
