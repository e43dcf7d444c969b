// The command lines of qvtool and its subcommands, taken apart by CLI11.
// Every subcommand describes its own command line as a CLI::App named as the
// user types it ("qvtool rec") and hands it here with its arguments, so the
// conventions are the same everywhere:
//   --help or -h: the help of the command (or of its subcommand) on standard
//     output, exit code 0;
//   a usage error: "qvtool rec: <what>", the usage line of the command the
//     mistake is in and where to find its help, on standard error, exit
//     code 2.
// The work itself never starts before the whole command line was accepted.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>

#include "qvtool.h"

namespace qv::tool {

inline constexpr int kExitUsage = 2;

// The version both programs report.
std::string VersionText(std::string_view program);

// Parses `args` (without the program's or the subcommand's own name) into
// `app`. nullopt: go on with the values parsed. Otherwise the exit code, with
// the help or the complaint already written.
std::optional<int> ParseCommandLine(CLI::App& app, const Args& args, std::ostream& out, std::ostream& err);
std::optional<int> ParseCommandLine(CLI::App& app, const Args& args);

// A usage complaint found after parsing (two options that exclude each
// other, a value of the wrong form): the message and the usage line of the
// command, as ParseCommandLine writes them; returns kExitUsage.
int UsageError(const CLI::App& app, const std::string& message, std::ostream& err);
int UsageError(const CLI::App& app, const std::string& message);

// The subcommand of `app` chosen on its command line; nullptr for none.
CLI::App* ChosenSubcommand(const CLI::App& app);

}  // namespace qv::tool
