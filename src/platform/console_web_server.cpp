/*
 * Accepts browser connections, answers plain HTTP requests from options held in memory, and turns
 * a valid WebSocket request into a two-way relay to one node's console socket. Each accepted
 * socket starts as an HttpSession, which checks the token before anything else and may hand the
 * socket on to a Bridge. A Bridge copies node frames to the browser while keeping its own model of
 * the screen, and filters browser frames before they reach the node. Sessions and bridges have no
 * owner: each lives as long as a pending handler holds its shared pointer. Both refer to the
 * options in Impl, and nothing runs until Listen has succeeded and Run drives the event loop.
 */
#include "platform/console_web_server.h"

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

#include "platform/console_protocol.h"

namespace qv::platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using unix_socket = asio::local::stream_protocol;
using error_code = boost::system::error_code;

bool WebKeyRefused(KeyWord key) { return key == ExtendedKey(32); }  // Alt-D: the shell

// Scans the pairs from left to right and returns the first match. For "/ws?token=ab&node=2" and
// "node", the first pair is "token=ab"; nine characters are removed and "node=2" gives "2". A
// parameter without "=" gives "", the same as an absent one.
std::string WebQueryValue(std::string_view target, std::string_view name) {
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return "";
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return "";
}

// Mismatches are only ever OR-ed into `diff`, so a later equal byte cannot undo one. With "abc"
// given for "ab", `diff` starts at 1 for the length, the third byte is compared with token[0] by
// wrapping round, and the answer is 403. An empty server token matches nothing, and "?token="
// counts as no token.
int WebTokenStatus(std::string_view target, std::string_view token) {
  const std::string given = WebQueryValue(target, "token");
  if (given.empty()) return 401;
  // The whole of both is always looked at, so the time taken tells nothing.
  unsigned diff = given.size() == token.size() ? 0u : 1u;
  for (std::size_t i = 0; i < given.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token.empty() ? 0 : token[i % token.size()]);
  }
  return diff == 0 && !token.empty() ? 0 : 403;
}

namespace {

std::string PathOf(std::string_view target) { return std::string(target.substr(0, target.find('?'))); }

template <class Body>
void CommonHeaders(http::response<Body>& res) {
  res.set(http::field::server, "qvtool");
  res.set(http::field::cache_control, "no-store");
  res.set("Referrer-Policy", "no-referrer");  // the token is in the address
  res.set("X-Content-Type-Options", "nosniff");
}

// The body must be in place before prepare_payload, which derives Content-Length from it.
http::response<http::string_body> Plain(http::status status, unsigned version, std::string body) {
  http::response<http::string_body> res{status, version};
  CommonHeaders(res);
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

}  // namespace

struct WebConsoleServer::Impl {
  // Constructing the signal set already registers both signals, so one that arrives before Run is
  // kept for its async_wait.
  explicit Impl(WebConsoleOptions o) : options(std::move(o)), acceptor(io), signals(io, SIGINT, SIGTERM) {}

  // The order of these members matters. The acceptor and signal set are built on `io`, and `io` is
  // destroyed before `options`, so sessions still held by pending handlers are released while
  // their options reference is valid.
  WebConsoleOptions options;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::signal_set signals;

  void Accept();
};

namespace {

// One browser's WebSocket and its node's console socket.
class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  // The node socket takes the WebSocket's executor, so handlers for both directions run on one
  // strand and the queue and flags need no lock. This needs ws_ to be declared before node_sock_.
  Bridge(WebConsoleOptions& options, tcp::socket socket, int node, std::string socket_path)
      : options_(options), ws_(std::move(socket)), node_sock_(ws_.get_executor()), node_(node),
        socket_path_(std::move(socket_path)) {}

  // Kept out of the constructor because shared_from_this works only once a shared pointer owns the
  // object.
  void Start(http::request<http::string_body> req) {
    // The WebSocket stream has its own timeouts, set next; a deadline on the TCP stream below
    // would compete with them.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // Room for one frame of the largest payload with its header. A longer message fails the read,
    // and OnBrowser then drops the connection.
    ws_.read_message_max(remote::kMaxPayload + remote::kFrameHeader);
    ws_.binary(true);
    ws_.async_accept(req, [self = shared_from_this()](error_code ec) { self->OnAccept(ec); });
  }

 private:
  void OnAccept(error_code ec) {
    if (ec) return;
    node_sock_.connect(unix_socket::endpoint(socket_path_), ec);
    if (ec) {
      ws_.async_close(websocket::close_reason(websocket::close_code::try_again_later, "the node is gone"),
                      [self = shared_from_this()](error_code) {});
      return;
    }
    // The policy is asked once per connection, and without a callback the browser may only watch.
    // The answer is queued before either read starts, so it is the first message the browser gets.
    access_ = options_.key_access ? options_.key_access(node_) : WebKeyAccess::kRefused;
    // The cast passes the number through unchanged, so both enums must keep the same values for
    // these cases.
    Send(remote::EncodeAccess(static_cast<remote::WebAccess>(access_)));
    ReadNode();
    ReadBrowser();
  }

  // --- node -> browser ---
  void ReadNode() {
    node_sock_.async_read_some(asio::buffer(node_buf_), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->OnNode(ec, n);
    });
  }
  void OnNode(error_code ec, std::size_t n) {
    if (ec) {
      EndAfterWrites();
      return;
    }
    // A frame may be split over several reads, so this buffer lasts as long as the bridge.
    node_in_.append(node_buf_.data(), n);
    std::vector<remote::Frame> frames;
    const bool ok = remote::TakeFrames(node_in_, frames);
    std::string batch;
    for (remote::Frame& f : frames) {
      // The model is updated before Send decides whether to queue or drop, so the picture sent
      // after a drop includes this frame too.
      Remember(f);
      batch += remote::EncodeFrame(f.type, f.payload);
    }
    if (!batch.empty()) Send(std::move(batch));
    // Frames taken before the stream went bad have already been queued and still reach the
    // browser.
    if (!ok) {
      EndAfterWrites();
      return;
    }
    ReadNode();
  }

  // The picture as the node last drew it, for a browser that fell behind.
  void Remember(const remote::Frame& f) {
    switch (static_cast<remote::MsgType>(f.type)) {
      case remote::MsgType::kHello:
        hello_ = remote::EncodeFrame(f.type, f.payload);
        break;
      case remote::MsgType::kScreen:
        if (auto s = remote::DecodeScreen(f)) {
          rows_ = s->rows;
          cells_ = std::move(s->cells);
        }
        break;
      case remote::MsgType::kRow:
        // Rows count from 1, so row 3 starts 2 * kScreenColumns cells in. Until a screen has
        // arrived rows_ is 0 and every row is ignored.
        if (auto r = remote::DecodeRow(f); r && r->row >= 1 && r->row <= rows_) {
          std::copy(r->cells.begin(), r->cells.end(), cells_.begin() + (r->row - 1) * kScreenColumns);
        }
        break;
      case remote::MsgType::kCursor:
        if (auto c = remote::DecodeCursor(f)) cursor_ = *c;
        break;
      case remote::MsgType::kKeyboard:
        if (auto k = remote::DecodeKeyboard(f)) keyboard_ = *k;
        break;
      default:
        break;
    }
  }
  std::string WholePicture() const {
    std::string p = hello_;
    if (rows_ > 0) p += remote::EncodeScreen(rows_, cells_);
    p += remote::EncodeCursor(cursor_.x, cursor_.y, cursor_.hidden);
    p += remote::EncodeKeyboard(keyboard_);
    return p;
  }

  // With 250,000 bytes queued, a 16,000-byte message would make 266,000, over the limit of
  // 262,144. The waiting messages and the new one are then dropped and resend_ is set; until
  // OnWritten clears it, further messages are dropped as well, since WholePicture will cover the
  // node's drawing.
  void Send(std::string message) {
    if (closed_) return;
    if (queued_ + message.size() > WebConsoleServer::kMaxQueued) {
      // What waits is dropped; the message being written stays whole.
      if (writing_) {
        queued_ = out_.front().size();
        out_.erase(out_.begin() + 1, out_.end());
      } else {
        queued_ = 0;
        out_.clear();
      }
      resend_ = true;
      return;
    }
    if (resend_) return;  // the picture goes once the browser has caught up
    queued_ += message.size();
    out_.push_back(std::move(message));
    Write();
  }
  void Write() {
    // A WebSocket stream allows one write at a time, so later messages wait for OnWritten to start
    // them.
    if (writing_ || out_.empty() || closed_) return;
    writing_ = true;
    ws_.async_write(asio::buffer(out_.front()), [self = shared_from_this()](error_code ec, std::size_t) {
      self->OnWritten(ec);
    });
  }
  void OnWritten(error_code ec) {
    writing_ = false;
    queued_ -= out_.front().size();
    out_.pop_front();
    if (ec) {
      Shut();
      return;
    }
    // resend_ must be cleared first, or Send would discard the picture. Send also starts the write
    // itself, so the Write call below then does nothing.
    if (out_.empty() && resend_) {
      resend_ = false;
      Send(WholePicture());
    }
    if (!out_.empty()) {
      Write();
    } else if (closing_) {
      CloseBrowser();
    }
  }

  // --- browser -> node ---
  void ReadBrowser() {
    ws_.async_read(browser_buf_, [self = shared_from_this()](error_code ec, std::size_t) { self->OnBrowser(ec); });
  }
  void OnBrowser(error_code ec) {
    if (ec) {
      Shut();
      return;
    }
    // Unlike the node's side, nothing carries over between messages: a browser message has to hold
    // its frames whole.
    std::string data = beast::buffers_to_string(browser_buf_.data());
    browser_buf_.consume(browser_buf_.size());
    std::vector<remote::Frame> frames;
    const bool ok = remote::TakeFrames(data, frames);
    for (const remote::Frame& f : frames) {
      if (!FromBrowser(f)) {
        EndAfterWrites();
        return;
      }
    }
    if (!ok) {
      EndAfterWrites();
      return;
    }
    ReadBrowser();
  }
  // False when the browser is to be sent away.
  bool FromBrowser(const remote::Frame& f) {
    switch (static_cast<remote::MsgType>(f.type)) {
      case remote::MsgType::kTake:
        if (access_ == WebKeyAccess::kRefused) {
          Send(remote::EncodeAccess(remote::WebAccess::kRefused));
        } else if (access_ == WebKeyAccess::kPassword && !granted_ &&
                   !(options_.password_ok && options_.password_ok(node_, f.payload))) {
          Send(remote::EncodeAccess(remote::WebAccess::kWrongPassword));
          // The first two failures leave the browser connected; the third returns false. Its
          // answer is queued already, and EndAfterWrites lets it go out before closing.
          if (++wrong_passwords_ >= kMaxPasswordTries) return false;
        } else {
          granted_ = true;
          ToNode(remote::EncodeTake());
        }
        return true;
      case remote::MsgType::kRelease:
        if (granted_) ToNode(remote::EncodeRelease());
        return true;
      case remote::MsgType::kKey:
        // Keys that cannot be decoded, or that come before a granted TAKE, are dropped without an
        // answer.
        if (auto k = remote::DecodeKey(f); k && granted_) {
          if (WebKeyRefused(*k)) {
            Send(remote::EncodeAccess(remote::WebAccess::kKeyRefused));
          } else {
            ToNode(remote::EncodeKey(*k));
          }
        }
        return true;
      default:
        return true;  // unknown frames are skipped
    }
  }
  // The node reads its viewers as they come; a few bytes never fill its
  // socket, so a plain write is enough and keeps the keys in order.
  void ToNode(const std::string& frame) {
    error_code ec;
    asio::write(node_sock_, asio::buffer(frame), ec);
    if (ec) EndAfterWrites();
  }

  // What is queued goes out, then the WebSocket closes (a close never runs
  // beside a write).
  void EndAfterWrites() {
    closing_ = true;
    error_code ignored;
    node_sock_.close(ignored);
    if (!writing_ && out_.empty()) CloseBrowser();
  }
  void CloseBrowser() {
    if (closed_) return;
    closed_ = true;
    error_code ignored;
    node_sock_.close(ignored);
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) {});
  }
  // For a browser connection that has failed: no close handshake is tried. Closing both sockets
  // ends the pending operations, whose handlers then let go of the bridge.
  void Shut() {
    closed_ = true;
    error_code ignored;
    node_sock_.close(ignored);
    beast::get_lowest_layer(ws_).close();
  }

  WebConsoleOptions& options_;
  websocket::stream<beast::tcp_stream> ws_;
  unix_socket::socket node_sock_;
  int node_;
  std::string socket_path_;
  WebKeyAccess access_ = WebKeyAccess::kRefused;
  bool granted_ = false;
  int wrong_passwords_ = 0;

  std::array<char, 16384> node_buf_{};
  std::string node_in_;
  beast::flat_buffer browser_buf_;

  // A deque, because adding at the back or erasing behind the front leaves the front string in
  // place while async_write is still reading it.
  std::deque<std::string> out_;  // WebSocket messages; the front one being written
  std::size_t queued_ = 0;
  bool writing_ = false, resend_ = false, closing_ = false, closed_ = false;

  std::string hello_;
  int rows_ = 0;
  std::vector<Cell> cells_;
  remote::CursorState cursor_;
  remote::KeyboardState keyboard_ = remote::KeyboardState::kFree;
};

// One browser's HTTP connection until it asks for a WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(WebConsoleOptions& options, tcp::socket socket) : options_(options), stream_(std::move(socket)) {}

  void Read() {
    // A parser handles a single message, so each request on a kept-alive connection gets a new
    // one.
    parser_.emplace();
    parser_->header_limit(8192);
    parser_->body_limit(4096);
    // Set once per round, so waiting for the request, reading it and writing its reply share these
    // 30 seconds.
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](error_code ec, std::size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(error_code ec) {
    if (ec) {
      stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      return;
    }
    http::request<http::string_body> req = parser_->release();
    const std::string target(req.target());
    // Checked before the path is looked at, so pages and the node list need the token as much as
    // the WebSocket does.
    const int denied = WebTokenStatus(target, options_.token);
    if (denied != 0) {
      Reply(Plain(denied == 401 ? http::status::unauthorized : http::status::forbidden, req.version(),
                  denied == 401 ? "401 a token is needed\n" : "403 wrong token\n"),
            false);
      return;
    }
    const std::string path = PathOf(target);
    if (websocket::is_upgrade(req)) {
      if (path == "/ws") {
        const std::string wanted = WebQueryValue(target, "node");
        for (const WebConsoleNode& n : options_.list_nodes ? options_.list_nodes() : std::vector<WebConsoleNode>{}) {
          // Compared as text, so "07" does not find node 7. The socket path comes from the list,
          // never from the request.
          if (std::to_string(n.node) == wanted) {
            // The bridge takes over the TCP socket; with no further handler pending, this session
            // ends when the function returns.
            std::make_shared<Bridge>(options_, stream_.release_socket(), n.node, n.socket_path)->Start(std::move(req));
            return;
          }
        }
      }
      Reply(Plain(http::status::not_found, req.version(), "404 no such node\n"), false);
      return;
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      Reply(Plain(http::status::method_not_allowed, req.version(), "405\n"), false);
      return;
    }
    if (path == "/nodes") {
      std::string body = "[";
      for (const WebConsoleNode& n : options_.list_nodes ? options_.list_nodes() : std::vector<WebConsoleNode>{}) {
        // Only the bracket is there before the first number, so nodes 1 and 2 give "[1,2]" and no
        // nodes give "[]".
        if (body.size() > 1) body += ",";
        body += std::to_string(n.node);
      }
      body += "]";
      auto res = Plain(http::status::ok, req.version(), std::move(body));
      res.set(http::field::content_type, "application/json");
      Reply(std::move(res), req.keep_alive());
      return;
    }
    const auto asset = options_.assets.find(path);
    if (asset == options_.assets.end()) {
      Reply(Plain(http::status::not_found, req.version(), "404\n"), req.keep_alive());
      return;
    }
    http::response<http::string_body> res{http::status::ok, req.version()};
    CommonHeaders(res);
    res.set(http::field::content_type, asset->second.content_type);
    res.body() = req.method() == http::verb::head ? std::string() : asset->second.body;
    res.prepare_payload();
    // prepare_payload counted the empty body as 0; a HEAD reply must state the length a GET would
    // have.
    if (req.method() == http::verb::head) res.content_length(asset->second.body.size());
    Reply(std::move(res), req.keep_alive());
  }

  void Reply(http::response<http::string_body> res, bool keep_alive) {
    res.keep_alive(keep_alive);
    // The write runs on after this function returns, so the handler holds the response until it is
    // done. The next request is read only then, which keeps replies in order.
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(res));
    http::async_write(stream_, *shared, [self = shared_from_this(), shared, keep_alive](error_code ec, std::size_t) {
      if (!ec && keep_alive) {
        self->Read();
      } else {
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      }
    });
  }

  WebConsoleOptions& options_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

void WebConsoleServer::Impl::Accept() {
  // Every connection gets its own strand, which its session and later its bridge inherit.
  acceptor.async_accept(asio::make_strand(io), [this](error_code ec, tcp::socket socket) {
    if (!ec) {
      // Screen changes are small and go out at once: no Nagle delay.
      error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<HttpSession>(options, std::move(socket))->Read();
    }
    // Each accept takes one connection, so it is started again even after a failed one.
    if (acceptor.is_open()) Accept();
  });
}

WebConsoleServer::WebConsoleServer(WebConsoleOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defined here, where Impl is a complete type, as destroying the unique_ptr requires.
WebConsoleServer::~WebConsoleServer() = default;

// The address must be numeric, since make_address looks up no host names. reuse_address has to be
// set before bind to have effect; its own result is overwritten by that of bind.
std::string WebConsoleServer::Listen() {
  if (impl_->options.token.empty()) return "no access token";
  error_code ec;
  const asio::ip::address addr = asio::ip::make_address(impl_->options.address, ec);
  if (ec) return "not an address: " + impl_->options.address;
  const tcp::endpoint ep(addr, impl_->options.port);
  tcp::acceptor& a = impl_->acceptor;
  if (a.open(ep.protocol(), ec); ec) return ec.message();
  a.set_option(asio::socket_base::reuse_address(true), ec);
  if (a.bind(ep, ec); ec) return impl_->options.address + ":" + std::to_string(impl_->options.port) + ": " + ec.message();
  if (a.listen(asio::socket_base::max_listen_connections, ec); ec) return ec.message();
  return "";
}

// Asks the socket rather than the options, so a configured port 0 gives the one the system chose.
// Returns 0 when there is no open socket.
std::uint16_t WebConsoleServer::port() const {
  error_code ec;
  const tcp::endpoint ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

// The signal wait and first accept must be pending before io.run, which returns as soon as it has
// no work.
void WebConsoleServer::Run() {
  impl_->signals.async_wait([this](error_code, int) { Stop(); });
  impl_->Accept();
  impl_->io.run();
}

// Ends the loop without closing connections one by one; handlers still pending are destroyed with
// the io_context.
void WebConsoleServer::Stop() { impl_->io.stop(); }

}  // namespace qv::platform
