// What the launcher needs of the operating system: a started program gets
// its environment, directory and the descriptors it was given (and no
// others); a missing program is the caller's error; and a hang-up after
// the caller typed ahead still delivers the last words (closing with unread
// input would reset the connection and drop them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/child_process.h"
#include "platform/tcp_server.h"
#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(LauncherPlatform, StartedProgramGetsWhatItWasGivenAndNoMore) {
  test::TempDir dir;
  int given[2], withheld[2];
  ASSERT_EQ(pipe2(given, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(withheld, O_CLOEXEC), 0);
  ChildProgram child;
  child.program = "sh";  // found in PATH
  child.args = {"-c", "printf '%s %s ' \"$QV_TEST_VALUE\" \"$(pwd)\" >&" + std::to_string(given[1]) +
                          "; if printf x >&" + std::to_string(withheld[1]) + " 2>/dev/null; then echo leaked >&" +
                          std::to_string(given[1]) + "; fi; exit 7"};
  child.env = {{"QV_TEST_VALUE", "from the launcher"}};
  child.cwd = dir.str();
  child.inherit = {given[1]};
  std::string error;
  const int pid = StartChild(child, error);
  ASSERT_GT(pid, 0) << error;
  // Close-on-exec is cleared in the child only: this process keeps it.
  EXPECT_EQ(fcntl(given[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  close(given[1]);
  close(withheld[1]);
  EXPECT_EQ(WaitChild(pid), 7);
  EXPECT_EQ(ReadAll(given[0]), "from the launcher " + dir.str() + " ");
  close(given[0]);
  close(withheld[0]);

  ChildProgram missing;
  missing.program = "no-such-door-program";
  EXPECT_EQ(StartChild(missing, error), -1);
  EXPECT_NE(error.find("no-such-door-program"), std::string::npos);

  EXPECT_EQ(WaitChild(ForkWorker([] { return 3; })), 3);
  EXPECT_EQ(WaitChild(ForkWorker([] {
              raise(SIGTERM);
              return 0;
            })),
            128 + SIGTERM);
}

TEST(LauncherPlatform, HangUpDeliversTheLastWordsDespiteUnreadInput) {
  std::string error;
  const int listen_fd = ListenTcp("127.0.0.1", 0, error);
  ASSERT_GE(listen_fd, 0) << error;
  EXPECT_EQ(AcceptTcp(listen_fd, 10, nullptr), -1);  // nobody calling: the wait ends

  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(LocalPort(listen_fd));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string peer;
  const int conn = AcceptTcp(listen_fd, 5000, &peer);
  ASSERT_GE(conn, 0);
  EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u) << peer;
  EXPECT_TRUE(IsSocket(conn));
  EXPECT_FALSE(IsSocket(0) && SameOpenFile(0, conn));

  const std::string typed(10000, 'k');  // typed ahead, never read by the launcher
  ASSERT_EQ(write(caller, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // A slow caller: the last screen is still on its way when the launcher
  // hangs up, queued in the connection.
  const std::string last = std::string(4 << 20, 'g') + "\r\nGoodbye.\r\n";
  const int pid = ForkWorker([&] {
    close(conn);  // the launcher's end is the parent's alone
    std::string got;
    char buf[16384];
    for (ssize_t n; (n = read(caller, buf, sizeof buf)) > 0;) {
      got.append(buf, static_cast<std::size_t>(n));
      usleep(200);
    }
    return got == last ? 0 : 1;
  });
  close(caller);  // the worker's copy is the caller now
  ASSERT_TRUE(WriteToConnection(conn, last, 30000));
  HangUpConnection(conn, 30000);
  EXPECT_EQ(WaitChild(pid), 0) << "the last words were lost";
  CloseDescriptor(listen_fd);
}

}  // namespace
}  // namespace qv::platform
