// qvtool serve: the reference launcher (launcher.h), telnet callers into the
// door, one node each.
//
//   qvtool serve PORT [options]      listen on PORT, a worker per connection
//   qvtool serve --inetd [options]   one caller on standard input (inetd, or a
//                                    systemd socket with Accept=yes)
//   qvtool serve [options]           started by socket activation (LISTEN_FDS)
//
// Ctrl-C or SIGTERM stops taking calls; the visits still running end first,
// each giving its node back.
#include <iostream>
#include <set>

#include "bbs_home.h"
#include "command_line.h"
#include "launcher.h"
#include "platform/child_process.h"
#include "platform/tcp_server.h"
#include "qvtool.h"

namespace qv::tool {
namespace {

constexpr std::int32_t kAcceptWaitMs = 250;

bool ParseRange(const std::string& text, int& first, int& last) {
  const std::size_t dash = text.find('-');
  try {
    std::size_t used = 0;
    first = std::stoi(text.substr(0, dash), &used);
    if (used != (dash == std::string::npos ? text.size() : dash)) return false;
    last = dash == std::string::npos ? first : std::stoi(text.substr(dash + 1), &used);
    if (dash != std::string::npos && used != text.size() - dash - 1) return false;
  } catch (const std::exception&) {
    return false;
  }
  return first >= 1 && last <= 250 && first <= last;
}

// One caller handed over on standard input: the door gets a copy of the
// socket, and the standard streams stop being the caller's line, so that
// nothing but the door's telnet reaches the caller.
int ServeInetd(const LauncherOptions& o) {
  const int fd = platform::DuplicateDescriptor(0);
  if (fd < 0 || !platform::IsSocket(fd)) {
    std::cerr << "qvtool serve: --inetd needs the caller's connection on standard input\n";
    return 2;
  }
  for (int stream : {1, 2})
    if (platform::SameOpenFile(stream, 0)) platform::PointAtDevNull(stream);
  platform::PointAtDevNull(0);
  // The log goes to standard error: the journal under systemd, nowhere
  // under inetd (where it was the caller's line).
  return ServeCaller(fd, platform::PeerAddress(fd), o, std::cerr);
}

int ServeListening(int listen_fd, const LauncherOptions& o, int max_calls) {
  platform::CatchStopSignals();
  std::set<int> workers;
  int calls = 0;
  while (!platform::StopRequested() && (max_calls == 0 || calls < max_calls)) {
    while (const auto ended = platform::ReapChild()) workers.erase(ended->first);
    std::string peer;
    const int fd = platform::AcceptTcp(listen_fd, kAcceptWaitMs, &peer);
    if (fd < 0) continue;
    ++calls;
    std::cout << "call " << calls << " from " << peer << "\n" << std::flush;
    const int pid = platform::ForkWorker([&] {
      platform::CloseDescriptor(listen_fd);
      return ServeCaller(fd, peer, o, std::cout);
    });
    platform::CloseDescriptor(fd);
    if (pid > 0) workers.insert(pid);
  }
  platform::CloseDescriptor(listen_fd);
  // The visits still running end on their own; each gives its node back.
  for (int pid : workers) platform::WaitChild(pid);
  return 0;
}

}  // namespace

int RunServe(const Args& args) {
  CLI::App app{
      "The reference launcher: takes telnet callers into the netmail door, each on a node of its\n"
      "own, as the BBS would. For each connection it takes a free node (a number of AUTONODE.DAT's\n"
      "pool when the home directory has one, otherwise a node of --nodes whose record shows nobody\n"
      "on it), writes the node's record and the hand-off files for a guest caller, runs fennick on\n"
      "the connection (QVSOCKET) and gives the node back afterwards.",
      "qvtool serve"};
  LauncherOptions o;
  int port = -1, max_calls = 0;
  bool inetd = false;
  std::string bind = "", nodes = "1-250";
  app.add_option("PORT", port, "the TCP port to listen on")->check(CLI::Range(0, 65535));
  app.add_option("--bind", bind, "the address to listen on (default: every address)");
  app.add_flag("--inetd", inetd, "serve the one caller connected on standard input (inetd, Accept=yes)");
  app.add_option("--home", o.Home, "the BBS's home directory (QVDRIVES maps its DOS paths)")
      ->capture_default_str();
  app.add_option("--nodes", nodes, "the nodes to hand out, FIRST-LAST (without AUTONODE.DAT)")
      ->capture_default_str();
  app.add_option("--minutes", o.Minutes, "time for one visit")
      ->capture_default_str()
      ->check(CLI::Range(1, 1440));
  app.add_option("--baud", o.Speed_bps, "the connect speed the door is told")
      ->capture_default_str()
      ->check(CLI::Range(1, 10000000));
  app.add_option("--credit", o.Credit, "the guest's netmail credit in hundredths")->capture_default_str();
  app.add_option("--guest", o.GuestName, "the guest's name")->capture_default_str();
  app.add_option("--security", o.Security, "the guest's security profile")->capture_default_str();
  app.add_option("--user", o.UserTemplate, "a user record (USERREC.BIN) to serve every caller as");
  app.add_option("--to", o.To, "whom the guest's message is for")->capture_default_str();
  app.add_option("--copy", o.Copies,
                 "a file copied into the node's work directory before each visit (NMAIL.BBS)");
  app.add_option("--fennick", o.Fennick, "the door program (default: beside qvtool, else from PATH)");
  app.add_option("--max-calls", max_calls, "stop after this many calls (0: never)")->capture_default_str();
  if (const auto rc = ParseCommandLine(app, args)) return *rc;
  if (!ParseRange(nodes, o.FirstNode, o.LastNode))
    return UsageError(app, "--nodes " + nodes + " is not FIRST-LAST within 1-250");
  if (inetd && port >= 0) return UsageError(app, "give PORT or --inetd, not both");

  {
    // A home the workers could not use is refused now, not once per caller.
    BbsHome home;
    if (const std::string problem = home.Open(o.Home); !problem.empty()) {
      std::cerr << "qvtool serve: " << problem << "\n";
      return 2;
    }
  }
  if (inetd) return ServeInetd(o);
  int listen_fd = platform::ActivatedListenSocket();
  if (listen_fd < 0) {
    if (port < 0)
      return UsageError(app, "PORT is required (or --inetd, or a socket from the service manager)");
    std::string error;
    listen_fd = platform::ListenTcp(bind, static_cast<std::uint16_t>(port), error);
    if (listen_fd < 0) {
      std::cerr << "qvtool serve: cannot listen: " << error << "\n";
      return 2;
    }
  }
  std::cout << "qvtool serve: listening on port " << platform::LocalPort(listen_fd) << " for " << o.Home
            << " (nodes " << o.FirstNode << "-" << o.LastNode << "); telnet to it, Ctrl-C stops\n"
            << std::flush;
  return ServeListening(listen_fd, o, max_calls);
}

}  // namespace qv::tool
