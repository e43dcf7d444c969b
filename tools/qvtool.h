// qvtool: the sysop's tool for the BBS's data files. One command with
// subcommands; each subcommand is a function taking its own arguments
// (without the subcommand name) and returning the process exit code.
//
// Exit codes shared by every subcommand: 0 done, 1 the data has a problem
// (a check failed), 2 the request or the input cannot be handled (a usage
// error among them: see command_line.h).
#pragma once

#include <string>
#include <vector>

namespace qv::tool {

using Args = std::vector<std::string>;

int RunRec(const Args& args);       // records <-> JSON
int RunIsam(const Args& args);      // ISAM file blocks: check, dump, create, run
int RunNodelist(const Args& args);  // nodelist compiler
int RunPrompts(const Args& args);   // prompt file builder
int RunDemo(const Args& args);      // demo installation
int RunConsole(const Args& args);   // a running node's sysop console, here
int RunNode(const Args& args);      // one node's record in NODEINFO.DAT, as another node changes it
int RunServe(const Args& args);     // the reference launcher: telnet callers into the door

// The whole command line of qvtool, without the program's name: --help,
// --version, "help CMD" and the subcommands (command_table.cpp).
int RunQvtool(const Args& args);

}  // namespace qv::tool
