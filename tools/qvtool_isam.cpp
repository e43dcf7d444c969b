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

#include "isam_tool.h"
#include "qvtool.h"

namespace qv::tool {

namespace {

int Usage() {
  std::cerr << "usage: qvtool isam check NAME [--slots]\n"
               "       qvtool isam dump NAME [--key K]\n"
               "       qvtool isam create NAME --reclen L --key LEN[:dup] ...\n"
               "       qvtool isam run NAME [--net [novell|msnet]] [--save] < SCRIPT\n"
               "script lines: add K HEXKEY REF | del K HEXKEY REF | find K HEXKEY | search K HEXKEY |\n"
               "              next K | clear K | used K | get REF | put REF HEXDATA | addrec HEXDATA |\n"
               "              delrec REF | lock | unlock     (HEX '-' is empty)\n";
  return isam::kExitCannot;
}

}  // namespace

int RunIsam(const Args& args) {
  if (args.size() < 2) return Usage();
  const std::string& sub = args[0];
  const std::string& name = args[1];
  if (sub == "check" && args.size() == 2) return isam::Check(name, std::cout);
  if (sub == "check" && args.size() == 3 && args[2] == "--slots") return isam::Check(name, std::cout, true);
  if (sub == "dump") {
    if (args.size() == 2) return isam::Dump(name, std::nullopt, std::cout);
    if (args.size() == 4 && args[2] == "--key") {
      try {
        return isam::Dump(name, std::stoi(args[3]), std::cout);
      } catch (const std::exception&) {
        return Usage();
      }
    }
    return Usage();
  }
  if (sub == "create") return isam::Create(Args(args.begin() + 1, args.end()), std::cerr);
  if (sub == "run") {
    NetSupportType net = NoNet;
    bool save = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--net") {
        // The variant is optional; MS-Net's lock rule is the default.
        net = MsNet;
        if (i + 1 < args.size() && (args[i + 1] == "novell" || args[i + 1] == "msnet")) {
          net = args[++i] == "novell" ? Novell : MsNet;
        }
      } else if (args[i] == "--save") {
        save = true;
      } else {
        return Usage();
      }
    }
    return isam::RunScript(name, net, save, std::cin, std::cout);
  }
  return Usage();
}

}  // namespace qv::tool
