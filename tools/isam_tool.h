// The parts of `qvtool isam`: check, dump, create and run, each writing its
// report to the given stream so that tests can read it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/isam/isam_engine.h"
#include "qvtool.h"

namespace CLI {
class App;
}

namespace qv::tool::isam {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitCannot = 2;

// Hex text of bytes ("" for none) and back ("-" also means no bytes).
std::string ToHex(std::string_view bytes);
std::optional<std::string> FromHex(std::string_view hex);

// `slots`: also list live records that no index references.
int Check(const std::string& name, std::ostream& out, bool slots = false);
int Dump(const std::string& name, std::optional<int> key, std::ostream& out);
// qvtool isam create NAME --reclen L --key LEN[:dup] ...: the command line
// (DefineCreate adds it to a CLI11 command) and the work.
struct CreateRequest {
  std::string Name;
  std::string RecLen;
  std::vector<std::string> Keys;  // LEN or LEN:dup
};
void DefineCreate(CLI::App& app, CreateRequest& request);
int Create(const CreateRequest& request, std::ostream& err);
int Create(const Args& args, std::ostream& err);
// Opens the file block once, runs one operation per line of `script`. With a
// network variant the block is opened for network use under it.
int RunScript(const std::string& name, NetSupportType net, bool save, std::istream& script,
              std::ostream& out);

}  // namespace qv::tool::isam
