// The reference launcher with real telnet clients: qvtool serve runs on a
// terminal of its own, each caller is Debian's telnet on another, and the
// BBS's files are checked afterwards: the message the caller addressed, the
// credit, and the node given back in NODEINFO.DAT (and AUTONODE.DAT).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_programs.h"
#include "e2e/tmux_session.h"
#include "platform/tcp_server.h"
#include "testsupport/temp_dir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;


constexpr const char* kAddressPrompt = "Enter sends:";
constexpr const char* kClosed = "Connection closed by foreign host.";
constexpr std::size_t kRec = 241;             // NODEINFO.DAT records
constexpr std::size_t kNodeStatus = 11;       // TNodeInfo.NodeStatus
constexpr std::size_t kPrevCaller = 71;       // TNodeInfo.PrevCaller, a string of 50
constexpr std::size_t kActiveNodes = 6;       // TMasterInfo.ActiveNodes, a bit set
constexpr std::size_t kFidoTo = 282;          // TMsgHeader.FidoTo
constexpr std::size_t kNetMailBalance = 666;  // TUserRec.NetMailBalance
constexpr unsigned char kNsUp = 1, kNsLoggedIn = 3;

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Whether the caller was ever shown `text`: the door clears the screen, so
// the launcher's own lines are looked for in all the terminal received.
bool Saw(TmuxSession& s, const std::string& text, std::chrono::milliseconds wait = 30s) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (!s.TranscriptHas(text)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class LauncherE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kFennick));
    std::string out;
    ASSERT_EQ(RunProgram({kQvtool, "demo", home_.string(), "--source", kDemoSources}, &out), 0) << out;
    ASSERT_EQ(RunProgram({"telnet", "--help"}, &out) >= 0, true);
  }

  TerminalProgram Program(const std::string& program, std::vector<std::string> args) {
    TerminalProgram p;
    p.cwd = home_;
    p.program = program;
    p.args = std::move(args);
    p.env = {{"QVDRIVES", "C=" + home_.string()}};
    p.unset_env = {"QVNODEID", "QVSOCKET", "QVSTDIO", "QVPORTID", "QVCONSOLE", "LISTEN_FDS", "LISTEN_PID"};
    p.rows = 30;
    return p;
  }
  std::unique_ptr<TmuxSession> Start(const TerminalProgram& p) {
    const fs::path dir = tmp_.path() / ("terminal" + std::to_string(++terminals_));
    fs::create_directories(dir);
    return std::make_unique<TmuxSession>(dir, p);
  }

  // The launcher on a terminal; returns the port it listens on.
  int StartLauncher(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"serve",  "0",
                                  "--bind", "127.0.0.1",
                                  "--home", home_.string(),
                                  "--copy", (home_ / "NMAIL.BBS").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    TerminalProgram p = Program(kQvtool, args);
    p.columns = 250;  // its log lines stay whole
    launcher_ = Start(p);
    EXPECT_TRUE(launcher_->started()) << launcher_->error();
    EXPECT_TRUE(launcher_->WaitForScreen("telnet to it")) << launcher_->Screen();
    std::smatch m;
    const std::string screen = launcher_->Screen();
    if (!std::regex_search(screen, m, std::regex("listening on port ([0-9]+)"))) return 0;
    return std::stoi(m[1]);
  }
  std::unique_ptr<TmuxSession> Telnet(int port) {
    auto t = Start(Program("telnet", {"127.0.0.1", std::to_string(port)}));
    EXPECT_TRUE(t->started()) << t->error();
    return t;
  }

  Bytes NodeRecord(int node) {
    const Bytes file = ReadBytes(home_ / "NODEINFO.DAT");
    return Bytes(file.begin() + (node + 1) * kRec, file.begin() + (node + 2) * kRec);
  }
  bool Active(int node) {
    const Bytes file = ReadBytes(home_ / "NODEINFO.DAT");
    return (file[kActiveNodes + node / 8] >> (node % 8)) & 1;
  }
  // The node has gone back: waiting for a caller, the guest its previous one.
  void ExpectReturned(int node) {
    const Bytes rec = NodeRecord(node);
    EXPECT_EQ(rec[kNodeStatus], kNsUp) << "node " << node;
    EXPECT_EQ(std::string(rec.begin() + kPrevCaller + 1, rec.begin() + kPrevCaller + 1 + rec[kPrevCaller]),
              "Telnet Guest");
    EXPECT_FALSE(Active(node));
  }
  fs::path NodeDir(int node) { return home_ / "QVWORK" / ("NODE" + std::to_string(node)); }

  TempDir tmp_;
  fs::path home_ = tmp_.path() / "bbs";
  int terminals_ = 0;
  std::unique_ptr<TmuxSession> launcher_;
};

TEST_F(LauncherE2E, TelnetCallerAddressesTheMessageAndTheNodeIsGivenBack) {
  const int port = StartLauncher({"--nodes", "2-3"});
  ASSERT_GT(port, 0);
  auto caller = Telnet(port);
  ASSERT_TRUE(Saw(*caller, "Welcome to Fennick Demo BBS, node 2.")) << caller->Screen();
  ASSERT_TRUE(caller->WaitForScreen(kAddressPrompt)) << caller->Screen();
  // While the caller is on, the node is the guest's, logged in remotely.
  EXPECT_EQ(NodeRecord(2)[kNodeStatus], kNsLoggedIn);
  EXPECT_TRUE(Active(2));

  // The sysop search, answered with hot keys: one key, no Enter. The
  // second match, 1:100/2, is the demo's free neighbour.
  caller->TypeLine("S");
  ASSERT_TRUE(caller->WaitForScreen("Name of the sysop to look for:")) << caller->Screen();
  caller->TypeLine("john smith");
  ASSERT_TRUE(caller->WaitForScreen("Found: 1:11/5 - John Smith")) << caller->Screen();
  caller->Type("N");
  ASSERT_TRUE(caller->WaitForScreen("Found: 1:100/2 - John Smith")) << caller->Screen();
  caller->Type("Y");
  ASSERT_TRUE(
      caller->WaitForScreen("Your message to Sysop goes to 1:100/2. Netmail credit left: $5.00. Goodbye."))
      << caller->Screen();
  ASSERT_TRUE(caller->WaitForScreen(kClosed)) << caller->Screen();

  const Bytes rez = ReadBytes(NodeDir(2) / "REZIVEZO.DAT");
  ASSERT_EQ(rez.size(), 348u);
  EXPECT_EQ(U16(rez, kFidoTo), 1);
  EXPECT_EQ(U16(rez, kFidoTo + 2), 100);
  EXPECT_EQ(U16(rez, kFidoTo + 4), 2);
  EXPECT_EQ(U32(ReadBytes(NodeDir(2) / "USERREC.BIN"), kNetMailBalance), 500u);
  ASSERT_TRUE(launcher_->WaitForScreen("node 2 (127.0.0.1:")) << launcher_->Screen();
  EXPECT_TRUE(launcher_->WaitForScreen("sent to 1:100/2, credit $5.00 -> $5.00; fennick ended with 0"))
      << launcher_->Screen();
  ExpectReturned(2);
  EXPECT_EQ(NodeRecord(3)[kNodeStatus], 0) << "node 3 was never used";
}

TEST_F(LauncherE2E, BusyNodesTurnACallerAwayAndAHangUpGivesTheNodeBack) {
  const int port = StartLauncher({"--nodes", "2-2"});
  ASSERT_GT(port, 0);
  auto first = Telnet(port);
  ASSERT_TRUE(first->WaitForScreen(kAddressPrompt)) << first->Screen();

  auto second = Telnet(port);
  ASSERT_TRUE(second->WaitForScreen("All nodes are currently in use, please try again later."))
      << second->Screen();
  ASSERT_TRUE(second->WaitForScreen(kClosed)) << second->Screen();
  EXPECT_TRUE(launcher_->WaitForScreen("no free node"));

  // The first caller's telnet goes away in mid-dialogue: the door loses
  // its carrier and the launcher returns the node.
  first.reset();
  ASSERT_TRUE(launcher_->WaitForScreen("cancelled, credit $5.00 -> $5.00")) << launcher_->Screen();
  ExpectReturned(2);

  auto third = Telnet(port);
  ASSERT_TRUE(Saw(*third, "Welcome to Fennick Demo BBS, node 2.")) << third->Screen();
  ASSERT_TRUE(third->WaitForScreen(kAddressPrompt)) << third->Screen();
  third->TypeLine("Q");
  ASSERT_TRUE(third->WaitForScreen("Your message was cancelled.")) << third->Screen();
  ASSERT_TRUE(third->WaitForScreen(kClosed)) << third->Screen();
  EXPECT_FALSE(fs::exists(NodeDir(2) / "REZIVEZO.DAT"));
}

TEST_F(LauncherE2E, PoolNumbersComeFromAutonodeAndGoBack) {
  Bytes pool(250, 0);
  pool[6] = 1;     // node 7 in the pool
  pool[4] = 3;     // node 5 in the pool, taken
  pool[8] = 0x81;  // node 9 in the pool, other bits kept
  WriteBytes(home_ / "AUTONODE.DAT", pool);
  const int port = StartLauncher();
  ASSERT_GT(port, 0);
  auto caller = Telnet(port);
  ASSERT_TRUE(Saw(*caller, "node 7.")) << caller->Screen();
  ASSERT_TRUE(caller->WaitForScreen(kAddressPrompt)) << caller->Screen();
  Bytes taken = pool;
  taken[6] = 3;
  EXPECT_EQ(ReadBytes(home_ / "AUTONODE.DAT"), taken);
  caller->TypeLine("1:100/1");
  ASSERT_TRUE(caller->WaitForScreen(kClosed)) << caller->Screen();
  ASSERT_TRUE(launcher_->WaitForScreen("node 7 (")) << launcher_->Screen();
  EXPECT_EQ(ReadBytes(home_ / "AUTONODE.DAT"), pool);
  ExpectReturned(7);
}

// inetd's way: the connection on standard input, output and error, one
// launcher per caller.
TEST_F(LauncherE2E, InetdStyleServesTheCallerOnStandardInput) {
  std::string error;
  const int listen_fd = platform::ListenTcp("127.0.0.1", 0, error);
  ASSERT_GE(listen_fd, 0) << error;
  auto caller = Telnet(platform::LocalPort(listen_fd));
  std::string peer;
  int conn = -1;
  for (int i = 0; i < 40 && conn < 0; ++i) conn = platform::AcceptTcp(listen_fd, 250, &peer);
  ASSERT_GE(conn, 0);
  const std::string drives = "QVDRIVES=C=" + home_.string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (int fd = 0; fd < 3; ++fd) dup2(conn, fd);
    putenv(const_cast<char*>(drives.c_str()));
    execl(kQvtool.c_str(), "qvtool", "serve", "--inetd", "--home", home_.c_str(), "--nodes", "4-6",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  platform::CloseDescriptor(conn);
  platform::CloseDescriptor(listen_fd);
  ASSERT_TRUE(Saw(*caller, "node 4.")) << caller->Screen();
  ASSERT_TRUE(caller->WaitForScreen(kAddressPrompt)) << caller->Screen();
  caller->TypeLine("1:100/1");
  ASSERT_TRUE(caller->WaitForScreen("goes to 1:100/1. Netmail credit left: $4.75.")) << caller->Screen();
  ASSERT_TRUE(caller->WaitForScreen(kClosed)) << caller->Screen();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Nothing but the door's telnet reached the caller: no log line of the
  // launcher's on the caller's screen.
  EXPECT_EQ(caller->Screen(true).find("fennick ended with"), std::string::npos) << caller->Screen(true);
  ExpectReturned(4);
}

// As the example systemd units run it: systemd-socket-activate stands in for
// systemd, holding the port and starting the launcher on the first call,
// either once for every caller (Accept=no: the socket in LISTEN_FDS) or once
// per caller (Accept=yes: the connection on standard input).
TEST_F(LauncherE2E, SocketActivationStartsTheLauncherAsTheUnitsDo) {
  struct Case {
    const char* unit;
    std::vector<std::string> activate_flags;
    std::vector<std::string> serve_flags;
  };
  const Case cases[] = {
      {"fennick-launcher.socket (Accept=no)", {}, {"--max-calls", "1"}},
      {"fennick-telnet.socket (Accept=yes)", {"--accept", "--inetd"}, {"--inetd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    std::string error;
    const int probe = platform::ListenTcp("127.0.0.1", 0, error);  // a port that is free now
    ASSERT_GE(probe, 0) << error;
    const int port = platform::LocalPort(probe);
    platform::CloseDescriptor(probe);

    // Like a unit's Environment=, the only variable the launcher gets.
    std::vector<std::string> args{"-l", "127.0.0.1:" + std::to_string(port), "-E",
                                  "QVDRIVES=C=" + home_.string()};
    args.insert(args.end(), c.activate_flags.begin(), c.activate_flags.end());
    args.insert(args.end(), {kQvtool, "serve", "--home", home_.string(), "--nodes", "5-6"});
    args.insert(args.end(), c.serve_flags.begin(), c.serve_flags.end());
    TerminalProgram p = Program("systemd-socket-activate", args);
    p.columns = 250;
    auto manager = Start(p);
    ASSERT_TRUE(manager->started()) << manager->error();
    ASSERT_TRUE(manager->WaitForScreen("Listening on")) << manager->Screen();

    auto caller = Telnet(port);
    ASSERT_TRUE(Saw(*caller, "node 5.")) << caller->Screen();
    ASSERT_TRUE(caller->WaitForScreen(kAddressPrompt)) << caller->Screen();
    caller->TypeLine("1:100/1");
    ASSERT_TRUE(caller->WaitForScreen("goes to 1:100/1. Netmail credit left: $4.75. Goodbye."))
        << caller->Screen();
    ASSERT_TRUE(caller->WaitForScreen(kClosed)) << caller->Screen();
    ExpectReturned(5);
  }
}

}  // namespace
}  // namespace qv::test
