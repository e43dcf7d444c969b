// The reference launcher: what a BBS does for a caller who comes in over
// telnet and writes a netmail message, reduced to the part the door needs.
// For each connection it
//   1. takes a free node: a number from AUTONODE.DAT's pool when the home
//      directory has one, otherwise the first node of its range whose
//      record shows nobody on it (claimed under the record lock);
//   2. writes the node's work directory as the BBS would: USERREC.BIN for a
//      guest caller, SYSINFO.DAT for a remote visit, REZIVEZO.DAT for the
//      message being written, and the files it was asked to copy there;
//   3. logs the guest in on the node (TimeOff = now + the visit's minutes);
//   4. runs fennick with the connection (QVSOCKET=<descriptor>, QVNODEID);
//   5. tells the caller what became of the message, logs the guest out,
//      returns the node and hangs up.
// A node it took is always returned, whatever went wrong in between; only
// the launcher's own death (kill -9) can leave one marked busy, which
// `qvtool node N logout` clears.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace qv::tool {

struct LauncherOptions {
  std::string Home = ".";  // native
  int FirstNode = 1, LastNode = 250;
  std::string Fennick;  // the door; empty: beside qvtool, else PATH
  std::int32_t Minutes = 30;
  std::int32_t Speed_bps = 38400;
  std::int32_t Credit = 500;  // the guest's NetMailBalance, hundredths
  std::string GuestName = "Telnet Guest";
  std::string Security = "USER";
  std::string UserTemplate;         // a USERREC.BIN to start the guest from
  std::string To = "Sysop";         // the message's addressee
  std::vector<std::string> Copies;  // native files copied into the node's work directory
};

// Serves one connected caller on `fd` to the end and closes it. Writes one
// line about the visit to `log`. The exit code: 0 a visit ran (whatever
// the caller did), 1 no node was free or the door could not run.
int ServeCaller(int fd, const std::string& peer, const LauncherOptions& options, std::ostream& log);

}  // namespace qv::tool
