#include "command_line.h"

#include <algorithm>
#include <iostream>

#ifndef QV_VERSION
#define QV_VERSION "4.00"
#endif

namespace qv::tool {
namespace {

// The name a user types for `app`: its parents' names first.
std::string FullName(const CLI::App& app) {
  std::string name = app.get_name();
  for (const CLI::App* p = app.get_parent(); p != nullptr; p = p->get_parent())
    name = p->get_name() + " " + name;
  return name;
}

// The innermost subcommand the command line reached, where a mistake is.
const CLI::App& Innermost(const CLI::App& app) {
  const CLI::App* at = &app;
  while (const CLI::App* next = ChosenSubcommand(*at)) at = next;
  return *at;
}

// The usage line of `app` and where to find its help.
std::string Usage(const CLI::App& app) {
  const std::string name = FullName(app);
  std::string usage = CLI::Formatter().make_usage(&app, name);
  while (!usage.empty() && usage.back() == '\n') usage.pop_back();
  return usage + "\nRun '" + name + " --help' for more.\n";
}

}  // namespace

std::string VersionText(std::string_view program) { return std::string(program) + " " + QV_VERSION; }

CLI::App* ChosenSubcommand(const CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  return chosen.empty() ? nullptr : chosen.front();
}

int UsageError(const CLI::App& app, const std::string& message, std::ostream& err) {
  const CLI::App& where = Innermost(app);
  // The complaint names the command as typed up to the subcommand the
  // mistake is in.
  err << FullName(app) << ": " << message << "\n" << Usage(where);
  err.flush();
  return kExitUsage;
}

int UsageError(const CLI::App& app, const std::string& message) {
  return UsageError(app, message, std::cerr);
}

std::optional<int> ParseCommandLine(CLI::App& app, const Args& args, std::ostream& out, std::ostream& err) {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    out.flush();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    out.flush();
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageError(app, e.what(), err);
  }
  return std::nullopt;
}

std::optional<int> ParseCommandLine(CLI::App& app, const Args& args) {
  return ParseCommandLine(app, args, std::cout, std::cerr);
}

}  // namespace qv::tool
