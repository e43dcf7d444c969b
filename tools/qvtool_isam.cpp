// qvtool isam: ISAM file blocks from the command line.
//
//   qvtool isam check NAME [--slots]       verify everything; exit 0 consistent, 1 not, 2 unreadable;
//                                          --slots also lists records in no index
//   qvtool isam dump NAME [--key K]        one line per entry: key number, key in hex, reference
//   qvtool isam create NAME --reclen L --key LEN[:dup] ...
//   qvtool isam run NAME [--net [novell|msnet]] [--save] < SCRIPT
//
// NAME is the file block's name without extension (or "data;index"). check
// and dump only read; dump opens the file block read-only. When a save-mode
// journal waits in the dialog file, check also tells what the next opener's
// repair would leave (tried on copies in memory).
#include <iostream>

#include "command_line.h"
#include "isam_tool.h"
#include "qvtool.h"

namespace qv::tool {

namespace {

constexpr const char* kScriptHelp =
    "Script lines (one operation each, read from standard input):\n"
    "  add K HEXKEY REF | del K HEXKEY REF | find K HEXKEY | search K HEXKEY |\n"
    "  next K | clear K | used K | get REF | put REF HEXDATA | addrec HEXDATA |\n"
    "  delrec REF | lock | unlock     (HEX '-' is empty)";

}  // namespace

int RunIsam(const Args& args) {
  CLI::App app{"Checks, dumps, creates and scripts ISAM file blocks (the user database ALLUSERS,\n"
               "the nodelist database RURODOVU). NAME is a file block's name without extension,\n"
               "or \"data;index\".",
               "qvtool isam"};
  app.require_subcommand(1);
  std::string name;
  CLI::App* check = app.add_subcommand("check", "verify everything; exit 0 consistent, 1 not, 2 unreadable");
  check->add_option("NAME", name, "the file block")->required();
  bool slots = false;
  check->add_flag("--slots", slots, "also list records in no index and slots on no free chain");

  std::optional<int> key;
  CLI::App* dump = app.add_subcommand("dump", "one line per entry: key number, key in hex, reference");
  dump->add_option("NAME", name, "the file block")->required();
  dump->add_option("--key", key, "only key K");

  isam::CreateRequest create_request;
  CLI::App* create = app.add_subcommand("create", "create an empty file block");
  isam::DefineCreate(*create, create_request);

  std::string net_name;
  bool save = false;
  CLI::App* run = app.add_subcommand("run", "run script operations as one more node would");
  run->add_option("NAME", name, "the file block")->required();
  CLI::Option* net = run->add_option("--net", net_name,
                                     "open the block for network use; the variant's retry timing (MS-Net's "
                                     "when not named)")
                         ->expected(0, 1)
                         ->check(CLI::IsMember({"novell", "msnet"}));
  run->add_flag("--save", save, "save mode: a before-image journal in the .DIA file");
  run->footer(kScriptHelp);

  if (const auto rc = ParseCommandLine(app, args)) return *rc;
  if (check->parsed()) return isam::Check(name, std::cout, slots);
  if (dump->parsed()) return isam::Dump(name, key, std::cout);
  if (create->parsed()) return isam::Create(create_request, std::cerr);
  const NetSupportType variant = net->count() == 0 ? NoNet : net_name == "novell" ? Novell : MsNet;
  return isam::RunScript(name, variant, save, std::cin, std::cout);
}

}  // namespace qv::tool
