// The shared consoles in a browser: an HTTP and WebSocket server that serves
// one page and bridges each browser's WebSocket to a node's console socket
// (console_shared.h) with the console protocol (docs/console-protocol.md).
//
// Every HTTP request and every WebSocket upgrade carries the access token
// (`?token=`): without one the answer is 401, with a wrong one 403, and
// nothing else is said. A browser's keys reach the node only after its TAKE
// passed the access policy (open, console password, or refused), and the
// shell key never reaches it.
//
// Must never: slow a node down for a slow browser. The node's socket is
// read as fast as it sends; a browser that falls more than kMaxQueued bytes
// behind loses what waits for it and gets the whole picture again once it
// has caught up. Must never block on anything but its one event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_key_words.h"

namespace qv::platform {

struct WebAsset {
  std::string content_type;
  std::string body;
};

struct WebConsoleNode {
  int node = 0;
  std::string socket_path;
};

// What a browser's TAKE needs before its keys reach the node.
enum class WebKeyAccess : std::uint8_t {
  kOpen = 0,      // keys accepted
  kPassword = 1,  // TAKE must carry the console password
  kRefused = 2,   // watch only
};

struct WebConsoleOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: one the system picks (port() tells)
  std::string token;       // never empty
  // Path ("/", "/xterm.js", ...) to what is served there.
  std::map<std::string, WebAsset> assets;
  std::function<std::vector<WebConsoleNode>()> list_nodes;
  std::function<WebKeyAccess(int node)> key_access;
  std::function<bool(int node, std::string_view password)> password_ok;
};

// A bridged browser's wrong passwords before its WebSocket is closed.
inline constexpr int kMaxPasswordTries = 3;

// True for the key words a browser may never send: the shell (Alt-D).
bool WebKeyRefused(KeyWord key);

// The token check of one request target ("/path?token=...&..."): 0 when it
// carries `token`, 401 when it carries none, 403 when it carries another.
// Compares in constant time.
int WebTokenStatus(std::string_view target, std::string_view token);

// The value of query parameter `name` in a request target; "" when absent.
// Values are taken as they are (the page only sends [0-9A-Za-z]).
std::string WebQueryValue(std::string_view target, std::string_view name);

class WebConsoleServer {
 public:
  // Bytes that may wait for one browser before it is sent the picture again.
  static constexpr std::size_t kMaxQueued = 256 * 1024;

  explicit WebConsoleServer(WebConsoleOptions options);
  ~WebConsoleServer();
  WebConsoleServer(const WebConsoleServer&) = delete;
  WebConsoleServer& operator=(const WebConsoleServer&) = delete;

  // Binds and listens; "" on success, else why not.
  std::string Listen();
  std::uint16_t port() const;
  // Serves until Stop() (from a signal handler's thread too) or SIGINT/SIGTERM.
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
