// qvtool console --web seen from a WebSocket client that speaks the console
// protocol itself (so that it can send what the page never would): a
// headless door on a demo installation, its configuration asking for the
// console password or refusing the console, and the web server in front.
#include <gtest/gtest.h>

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/password_scrambler.h"
#include "e2e/e2e_programs.h"
#include "e2e/eventually.h"
#include "e2e/tmux_session.h"
#include "platform/console_key_words.h"
#include "platform/console_protocol.h"
#include "platform/console_viewer.h"
#include "testsupport/temp_dir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace remote = platform::remote;
namespace beast = boost::beast;
using Bytes = std::vector<unsigned char>;
using tcp = boost::asio::ip::tcp;
using namespace std::chrono_literals;


// ZAVEVADI.DAT: ConsolePassword (length byte and 14), ConsoleSec.
constexpr std::size_t kConsolePasswordOffset = 1255, kConsoleSecOffset = 1270;
// NODEINFO.DAT: node 1's TimeOff, seconds part.
constexpr std::size_t kTimeOff = 241 * 2 + 142 + 2;

std::string ReadText(const fs::path& p) {
  if (!fs::exists(p)) return "";
  const Bytes b = ReadBytes(p);
  return std::string(b.begin(), b.end());
}

std::string RowText(const remote::Frame& f) {
  std::string text;
  if (const auto r = remote::DecodeRow(f)) {
    for (const platform::Cell& c : r->cells) text.push_back(static_cast<char>(c.ch));
  }
  return text;
}

// A browser's WebSocket, frames in and out; reads wait at most 10 s.
class WebLink {
 public:
  WebLink(std::uint16_t port, const std::string& target) : ws_(io_) {
    tcp::resolver resolver(io_);
    beast::get_lowest_layer(ws_).connect(resolver.resolve("127.0.0.1", std::to_string(port)), ec_);
    beast::get_lowest_layer(ws_).expires_after(10s);
    ws_.binary(true);
    if (!ec_) ws_.handshake("127.0.0.1", target, ec_);
  }
  const beast::error_code& error() const { return ec_; }

  void Send(const std::string& frame) { ws_.write(boost::asio::buffer(frame), ec_); }

  // The next frame of `type`, the others on the way kept in `seen`.
  std::optional<remote::Frame> Next(remote::MsgType type) {
    for (;;) {
      while (!frames_.empty()) {
        remote::Frame f = std::move(frames_.front());
        frames_.erase(frames_.begin());
        if (f.type == static_cast<std::uint8_t>(type)) return f;
      }
      beast::flat_buffer buf;
      beast::get_lowest_layer(ws_).expires_after(10s);
      ws_.read(buf, ec_);
      if (ec_) return std::nullopt;
      in_ += beast::buffers_to_string(buf.data());
      remote::TakeFrames(in_, frames_);
    }
  }
  std::optional<remote::WebAccess> NextAccess() {
    const auto f = Next(remote::MsgType::kAccess);
    if (!f || f->payload.size() != 1) return std::nullopt;
    return static_cast<remote::WebAccess>(f->payload[0]);
  }
  // True once the server has closed the connection.
  bool Closed() {
    while (!ec_) Next(remote::MsgType{0xEE});
    return ec_ == beast::websocket::error::closed || ec_ == beast::http::error::end_of_stream ||
           ec_ == boost::asio::error::eof;
  }

 private:
  boost::asio::io_context io_;
  beast::websocket::stream<beast::tcp_stream> ws_;
  beast::error_code ec_;
  std::string in_;
  std::vector<remote::Frame> frames_;
};

class ConsoleWebE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = tmp_.path() / "bbs";
    std::string out;
    ASSERT_EQ(RunProgram({kQvtool, "demo", home_.string(), "--source", kDemoSources}, &out), 0) << out;
  }

  fs::path NodeDir() const { return home_ / "QVWORK" / "NODE1"; }

  void SetConsoleRule(std::uint8_t sec, const std::string& password) {
    Bytes config = ReadBytes(home_ / "ZAVEVADI.DAT");
    const std::string stored = EncryptPassword(password);
    ASSERT_LE(stored.size(), 14u);
    config.at(kConsolePasswordOffset) = static_cast<unsigned char>(stored.size());
    std::copy(stored.begin(), stored.end(), config.begin() + kConsolePasswordOffset + 1);
    config.at(kConsoleSecOffset) = sec;
    WriteBytes(home_ / "ZAVEVADI.DAT", config);
  }

  std::int32_t TimeOff() {
    const Bytes b = ReadBytes(home_ / "NODEINFO.DAT");
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b.at(kTimeOff + i)) << (8 * i);
    return static_cast<std::int32_t>(v);
  }

  std::unique_ptr<TmuxSession> Start(const fs::path& cwd, std::vector<std::string> args, const std::string& name,
                                     std::optional<fs::path> stdout_file = std::nullopt) {
    TerminalProgram p;
    p.cwd = cwd;
    p.program = args.front();
    p.args.assign(args.begin() + 1, args.end());
    p.rows = 25;
    p.unset_env = {"QVNODEID", "QVMDM", "QVPORTID", "QVBASEID", "QVIRQID", "QVNODELIST", "QVFADDR",
                   "QVPROMPT", "QVPRINTER", "QVPWTABLE", "QVCONSOLE", "QVSTDIO", "QVSOCKET"};
    p.env = {{"QVDRIVES", "C=" + home_.string()}, {"SHELL", "/bin/sh"}, {"QVCONSOLE", "none"}};
    p.stdout_file = stdout_file;
    const fs::path dir = tmp_.path() / name;
    fs::create_directories(dir);
    return std::make_unique<TmuxSession>(dir, p);
  }

  // The door and the web server; port_ and token_ are the server's.
  void StartBoth() {
    door_ = Start(NodeDir(), {kFennick}, "door");
    ASSERT_TRUE(door_->started()) << door_->error();
    ASSERT_TRUE(Eventually([&] { return fs::exists(NodeDir() / platform::ConsoleSocketName(1)); }));
    const fs::path out = tmp_.path() / "web.out";
    web_ = Start(home_, {kQvtool, "console", "--web", "127.0.0.1:0", "--dir", (home_ / "QVWORK").string()}, "web",
                 out);
    ASSERT_TRUE(web_->started()) << web_->error();
    ASSERT_TRUE(Eventually([&] { return ReadText(out).find('\n') != std::string::npos; })) << web_->Screen(true);
    const std::string line = ReadText(out);
    const std::size_t colon = line.find("127.0.0.1:"), tok = line.find("?token=");
    ASSERT_NE(tok, std::string::npos) << line;
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 10)));
    token_ = line.substr(tok + 7, line.find('\n') - tok - 7);
  }

  std::string Ws() const { return "/ws?token=" + token_ + "&node=1"; }

  TempDir tmp_;
  fs::path home_;
  std::unique_ptr<TmuxSession> door_, web_;
  std::uint16_t port_ = 0;
  std::string token_;
};

// The console password guards the keys: a key before it and a TAKE with a
// wrong one change nothing; the right one (as typed, any case) gives the
// keyboard, and the door's own password window then takes it as well. The
// shell key is never passed on.
TEST_F(ConsoleWebE2E, KeysOnlyWithTheConsolePassword) {
  ASSERT_NO_FATAL_FAILURE(SetConsoleRule(1, "SECRET"));
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  WebLink link(port_, Ws());
  ASSERT_FALSE(link.error()) << link.error().message();
  EXPECT_EQ(link.NextAccess(), remote::WebAccess::kPassword);
  const std::int32_t before = TimeOff();

  link.Send(remote::EncodeKey(platform::KeyF(7)));  // nobody granted: dropped
  link.Send(remote::EncodeFrame(static_cast<std::uint8_t>(remote::MsgType::kTake), "WRONG"));
  EXPECT_EQ(link.NextAccess(), remote::WebAccess::kWrongPassword);
  link.Send(remote::EncodeFrame(static_cast<std::uint8_t>(remote::MsgType::kTake), "secret"));
  std::optional<remote::Frame> kb;
  do {
    kb = link.Next(remote::MsgType::kKeyboard);
  } while (kb && remote::DecodeKeyboard(*kb) != remote::KeyboardState::kYours);
  ASSERT_TRUE(kb) << "the keyboard after the right password";

  link.Send(remote::EncodeKey(platform::ExtendedKey(32)));  // Alt-D
  EXPECT_EQ(link.NextAccess(), remote::WebAccess::kKeyRefused);

  link.Send(remote::EncodeKey(platform::KeyF(7)));
  // The door asks for the password itself before a sysop function.
  std::optional<remote::Frame> row;
  do {
    row = link.Next(remote::MsgType::kRow);
  } while (row && RowText(*row).find("Password") == std::string::npos);
  ASSERT_TRUE(row) << "the door's password window";
  for (const char c : std::string("SECRET\r")) link.Send(remote::EncodeKey(platform::KeyWordForChar(c)));
  EXPECT_TRUE(Eventually([&] { return TimeOff() == before + 300; }, 10s)) << TimeOff() - before;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(TimeOff(), before + 300) << "the F7 sent before the password must have been dropped";
}

// Three wrong passwords end the connection; a configuration that refuses the
// console takes no keys from the web at all.
TEST_F(ConsoleWebE2E, WrongPasswordsAndARefusedConsole) {
  ASSERT_NO_FATAL_FAILURE(SetConsoleRule(1, "SECRET"));
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  {
    WebLink link(port_, Ws());
    ASSERT_EQ(link.NextAccess(), remote::WebAccess::kPassword);
    for (int i = 0; i < 3; ++i) link.Send(remote::EncodeFrame(static_cast<std::uint8_t>(remote::MsgType::kTake), ""));
    EXPECT_TRUE(link.Closed()) << link.error().message();
  }
  ASSERT_NO_FATAL_FAILURE(SetConsoleRule(2, "SECRET"));  // read again at every connection
  WebLink link(port_, Ws());
  EXPECT_EQ(link.NextAccess(), remote::WebAccess::kRefused);
  link.Send(remote::EncodeFrame(static_cast<std::uint8_t>(remote::MsgType::kTake), "SECRET"));
  EXPECT_EQ(link.NextAccess(), remote::WebAccess::kRefused);
  EXPECT_TRUE(link.Next(remote::MsgType::kScreen)) << "watching still works";
}

// A WebSocket without the token, or with a wrong one, is never opened.
TEST_F(ConsoleWebE2E, WebSocketNeedsTheToken) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  for (const std::string& target : {std::string("/ws?node=1"), "/ws?token=" + token_ + "x&node=1"}) {
    WebLink link(port_, target);
    EXPECT_TRUE(link.error()) << target;
  }
  WebLink none(port_, "/ws?token=" + token_ + "&node=7");
  EXPECT_TRUE(none.error()) << "no node 7";
}

}  // namespace
}  // namespace qv::test
