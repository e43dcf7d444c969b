// The demo installation: a complete BBS home directory, as the BBS itself
// leaves it on node 1 while a local caller writes one netmail message.
//
// Everything is written through the program's own record layouts and
// libraries (the user database through the ISAM engine, the nodelist
// database through the compiler), so the demo is also a check that they fit
// together. It never touches anything outside the target directory.
#pragma once

#include <cstdint>
#include <string>

namespace qv::tool {

struct DemoOptions {
  std::string Dir;         // native path of the new home directory
  std::string SourceDir;   // where the shipped demo sources are (demo/)
  std::int32_t CallerCredit = 500;  // the caller's NetMailBalance, hundredths
  bool HotKeys = true;               // the caller's ufHotKey: one key answers a one-key question
  std::uint8_t LinesPerPage = 24;    // the caller's page length; 0 does not page
};

// Builds the installation; "" on success, else what went wrong.
std::string BuildDemoInstallation(const DemoOptions& options);

// The drive map the installation is written for: drive C is the home directory.
std::string DemoDriveMap(const std::string& dir);

}  // namespace qv::tool
