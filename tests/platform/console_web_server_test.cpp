// The console's web server: the token check of a request, the key the web
// may not send, and a browser that stops reading while the node draws
// screen after screen (a real shared console and a real WebSocket).
#include "platform/console_web_server.h"

#include <gtest/gtest.h>

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_memory.h"
#include "platform/console_protocol.h"
#include "platform/console_shared.h"
#include "platform/console_viewer.h"
#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

namespace beast = boost::beast;
using tcp = boost::asio::ip::tcp;
using namespace std::chrono_literals;

TEST(WebConsoleAccess, TokenOfARequestTarget) {
  const std::string token = "0123456789abcdef";
  struct Case {
    std::string target;
    int status;
  } cases[] = {
      {"/", 401},
      {"/?token=", 401},
      {"/?node=1", 401},
      {"/?tokens=0123456789abcdef", 401},
      {"/?token=0123456789abcdef", 0},
      {"/ws?node=2&token=0123456789abcdef", 0},
      {"/ws?token=0123456789abcdef&node=2", 0},
      {"/?token=0123456789abcde", 403},    // one short
      {"/?token=0123456789abcdefX", 403},  // one long
      {"/?token=0123456789ABCDEF", 403},
      {"/?token=x&token=0123456789abcdef", 403},  // the first one counts
  };
  for (const Case& c : cases) EXPECT_EQ(WebTokenStatus(c.target, token), c.status) << c.target;
  EXPECT_EQ(WebTokenStatus("/?token=", ""), 401);
  EXPECT_EQ(WebTokenStatus("/?token=a", ""), 403) << "no token configured opens nothing";
  EXPECT_EQ(WebQueryValue("/ws?token=t&node=12", "node"), "12");
  EXPECT_EQ(WebQueryValue("/ws?token=t&node", "node"), "");
}

TEST(WebConsoleAccess, OnlyTheShellKeyIsRefused) {
  EXPECT_TRUE(WebKeyRefused(ExtendedKey(32)));  // Alt-D
  for (const KeyWord k : {KeyWordForChar('d'), KeyWordForChar('D'), KeyF(7), AltKeyWordForChar('x'), kKeyEnter}) {
    EXPECT_FALSE(WebKeyRefused(k)) << std::hex << k;
  }
}

// A browser that reads nothing while the node redraws its whole screen
// thousands of times: the node is never held up, the server keeps no more
// than its limit for the browser, and once the browser reads it catches up
// with the last picture.
TEST(WebConsoleServerTest, ASlowBrowserGetsTheLastPicture) {
  test::TempDir dir;
  const std::string socket = dir.str() + "/" + ConsoleSocketName(1);
  MemoryConsole memory;
  SharedConsole node(memory);
  ASSERT_TRUE(node.Listen(socket, 1));

  WebConsoleOptions options;
  options.token = "0123456789abcdef";
  options.list_nodes = [socket] { return std::vector<WebConsoleNode>{{1, socket}}; };
  options.key_access = [](int) { return WebKeyAccess::kOpen; };
  WebConsoleServer server(std::move(options));
  ASSERT_EQ(server.Listen(), "");
  std::thread serving([&] { server.Run(); });
  struct Joined {
    WebConsoleServer& server;
    std::thread& thread;
    ~Joined() {
      server.Stop();
      thread.join();
    }
  } joined{server, serving};

  boost::asio::io_context io;
  beast::websocket::stream<beast::tcp_stream> ws(io);
  beast::error_code ec;
  beast::get_lowest_layer(ws).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server.port()), ec);
  ASSERT_FALSE(ec) << ec.message();
  // A small receive buffer, so that the kernel holds little for the browser.
  ws.next_layer().socket().set_option(boost::asio::socket_base::receive_buffer_size(16384));
  ws.handshake("127.0.0.1", "/ws?token=0123456789abcdef&node=1", ec);
  ASSERT_FALSE(ec) << ec.message();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (node.viewers() == 0 && std::chrono::steady_clock::now() < deadline) node.Service();
  ASSERT_EQ(node.viewers(), 1);

  constexpr int kScreens = 4000;  // about 16 MB of rows
  std::size_t drawn = 0;
  for (int i = 0; i < kScreens; ++i) {
    for (int r = 1; r <= 25; ++r) {
      node.GotoXYAbs(1, r);
      const std::string text = "screen " + std::to_string(i) + " row " + std::to_string(r);
      node.WriteChars(text + std::string(80 - text.size(), '.'), 0x1E);
    }
    node.Service();
    drawn += 25 * (remote::kFrameHeader + 2 + 160);
    if (i % 64 == 0) std::this_thread::sleep_for(1ms);  // lets the server read
  }
  node.GotoXYAbs(1, 1);
  node.WriteChars("THE LAST PICTURE", 0x4F);
  // From here the node only sends what waits for its viewer.
  std::atomic<bool> reading{true};
  std::thread pumping([&] {
    while (reading) {
      node.Service();
      std::this_thread::sleep_for(1ms);
    }
  });

  std::vector<Cell> cells(25 * kScreenColumns);
  std::size_t received = 0;
  int screens = 0;
  std::string in;
  const auto row1 = [&] {
    std::string s;
    for (int c = 0; c < 16; ++c) s.push_back(static_cast<char>(cells[c].ch));
    return s;
  };
  beast::get_lowest_layer(ws).expires_after(20s);
  while (row1() != "THE LAST PICTURE") {
    beast::flat_buffer buf;
    ws.read(buf, ec);
    if (ec) break;
    received += buf.size();
    in += beast::buffers_to_string(buf.data());
    std::vector<remote::Frame> frames;
    EXPECT_TRUE(remote::TakeFrames(in, frames));
    for (const remote::Frame& f : frames) {
      if (auto s = remote::DecodeScreen(f)) {
        ++screens;
        cells = s->cells;
      } else if (auto r = remote::DecodeRow(f)) {
        std::copy(r->cells.begin(), r->cells.end(), cells.begin() + (r->row - 1) * kScreenColumns);
      }
    }
  }
  reading = false;
  pumping.join();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(cells[0].attr, 0x4F);
  EXPECT_GE(screens, 2) << "the whole screen again after what was dropped";
  EXPECT_LT(received, drawn / 2) << "most of the redraws never waited for the browser";
}

}  // namespace
}  // namespace qv::platform
