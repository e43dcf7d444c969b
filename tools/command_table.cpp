// qvtool's own command line: the table of subcommands, --help, --version and
// "help CMD". Everything after the subcommand's name is the subcommand's to
// take apart.
#include <iostream>

#include "command_line.h"
#include "qvtool.h"
#include "support/program_exit.h"

namespace qv::tool {
namespace {

struct Subcommand {
  const char* name;
  int (*run)(const Args&);
  const char* summary;
};

constexpr Subcommand kSubcommands[] = {
    {"rec", RunRec, "dump and build BBS records as JSON"},
    {"isam", RunIsam, "check, dump, create and script ISAM file blocks"},
    {"nodelist", RunNodelist, "compile a FidoNet nodelist into the nodelist database"},
    {"prompts", RunPrompts, "build and dump the language prompt file"},
    {"node", RunNode, "show and change a node's record in NODEINFO.DAT, log a caller in and out"},
    {"serve", RunServe, "take telnet callers into the door, a node each (the reference launcher)"},
    {"console", RunConsole, "attach to a running node's sysop console, or watch it"},
    {"demo", RunDemo, "build a demo BBS installation"},
};

const Subcommand* Find(const std::string& name) {
  for (const Subcommand& s : kSubcommands)
    if (name == s.name) return &s;
  return nullptr;
}

// A subcommand's own code may end the program the way the door's libraries
// do (a fatal error in a shared file, say): that is its exit code too.
int RunGuarded(const Subcommand& s, const Args& args) {
  try {
    return s.run(args);
  } catch (const ExitRequest& e) {
    return e.code;
  }
}

}  // namespace

int RunQvtool(const Args& args) {
  CLI::App app{
      "qvtool: the sysop's tool for the BBS's data files, the companion of the netmail door fennick.",
      "qvtool"};
  app.set_version_flag("--version", VersionText("qvtool"));
  app.require_subcommand(0, 1);
  app.allow_extras();  // a word that names no command is reported below
  app.footer("Run 'qvtool help COMMAND' or 'qvtool COMMAND --help' for a command's own options.");
  std::vector<CLI::App*> subs;
  for (const Subcommand& s : kSubcommands) {
    CLI::App* sub = app.add_subcommand(s.name, s.summary);
    // Everything after the name, --help included, is the subcommand's.
    sub->prefix_command();
    sub->set_help_flag();
    subs.push_back(sub);
  }
  std::string topic;
  CLI::App* help = app.add_subcommand("help", "the help of qvtool or of one of its commands");
  help->add_option("COMMAND", topic, "the command to explain");

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << VersionText("qvtool") << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageError(app, e.what());
  }

  if (help->parsed()) {
    if (topic.empty()) {
      // The top command's own help, not that of "help", the command chosen.
      std::cout << app.get_formatter()->make_help(&app, "qvtool", CLI::AppFormatMode::Normal);
      return 0;
    }
    if (topic == "help") {
      std::cout << help->help("qvtool");
      return 0;
    }
    const Subcommand* s = Find(topic);
    if (s == nullptr) return UsageError(app, "no command '" + topic + "'");
    return RunGuarded(*s, {"--help"});
  }
  for (std::size_t i = 0; i < subs.size(); ++i) {
    if (subs[i]->parsed()) return RunGuarded(kSubcommands[i], subs[i]->remaining());
  }
  const std::vector<std::string> rest = app.remaining();
  if (!rest.empty())
    return UsageError(
        app, (rest.front().rfind('-', 0) == 0 ? "no option '" : "no command '") + rest.front() + "'");
  return UsageError(app, "a command is required");
}

}  // namespace qv::tool
