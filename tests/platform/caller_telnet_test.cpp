// The telnet layer: what we ask for, IAC doubling both ways, commands split
// across reads, refusals, NVT line ends; and the socket line over a
// socketpair (the BBS's end plays the caller's telnet client).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "platform/caller_device.h"
#include "platform/telnet_codec.h"

namespace qv::platform {
namespace {

using Bytes = std::string;
using namespace std::string_literals;

std::span<const unsigned char> Span(const Bytes& b) {
  return {reinterpret_cast<const unsigned char*>(b.data()), b.size()};
}

// Network bytes: IAC WILL ECHO, IAC WILL SGA, IAC WILL BINARY, IAC DO BINARY.
const Bytes kOpening = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x1F\xFF\xFD\x18"s;

TEST(TelnetCodecTest, StartAsksForEchoSgaAndBinary) {
  TelnetCodec codec;
  codec.Start();
  EXPECT_EQ(codec.Outgoing(), kOpening);
}

TEST(TelnetCodecTest, DecodesChunksAsIfTheyCameWhole) {
  // Each case: the network bytes in chunks, the data the caller typed, the
  // replies owed.
  const struct {
    std::vector<Bytes> chunks;
    Bytes data, replies;
  } cases[] = {
      {{"ab\xFF\xFF"
        "c"},
       "ab\xFF"
       "c",
       ""},  // IAC IAC is one 255
      {{"ab\xFF",
        "\xFF"
        "c"},
       "ab\xFF"
       "c",
       ""},                                                // ... also split
      {{"x\xFF", "\xFD", "\x18y"}, "xy", "\xFF\xFC\x18"},  // DO TTYPE split three ways: WONT
      {{"\xFF\xFB\x1Fq"}, "q", "\xFF\xFD\x1F"},            // WILL NAWS: DO
      {{"\xFF\xF1z"}, "z", ""},                            // NOP is dropped
      {{"\xFF\xFA\x18\x01\xFF\xF0k"}, "k", ""},            // a subnegotiation is not data
      {{"\xFF\xFA\x18" + Bytes(20000, 'q') +
        "\xFF\xF0"
        "after"},
       "after",
       ""},                                                // nor an overlong one
      {{"a\r", Bytes("\0b", 2), "\r\nc"}, "a\rb\rc", ""},  // NVT Enter: CR NUL, CR LF
      {{"d\ne", "\n"}, "d\re\r", ""},                       // a bare LF is Enter too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.chunks));
    TelnetCodec codec;
    for (const Bytes& chunk : c.chunks) codec.Receive(Span(chunk));
    EXPECT_EQ(codec.Incoming(), c.data);
    EXPECT_EQ(codec.Outgoing(), c.replies);
  }
}

TEST(TelnetCodecTest, SubnegotiationsOfOptionsNeverAgreedChangeNothingWhereverTheStreamIsSplit) {
  // IAC SB COMPRESS2 IAC SE is the marker after which a compressing peer's
  // stream is deflated; we never agreed to it, so what follows stays plain
  // data. Likewise a subnegotiation holding IAC IAC and one never ended.
  const struct {
    Bytes stream, data;
  } cases[] = {
      {"\xFF\xFA\x56\xFF\xF0hello world", "hello world"},
      {"ab\xFF\xFA\x56\xFF\xFF\x01\xFF\xF0" "cd", "abcd"},
      {"\xFF\xFA\x56\x78\x9C\x01\x02", ""},
      // A negotiation of option 255 is three bytes: the 255 after DO is no
      // IAC, and the IAC IAC after it is one data byte.
      {"\xFF\xFD\xFF\xFF\xFFz", "\xFFz"},
  };
  for (const auto& c : cases) {
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.stream) << " cut at " << cut);
      TelnetCodec codec;
      codec.Receive(Span(c.stream.substr(0, cut)));
      codec.Receive(Span(c.stream.substr(cut)));
      EXPECT_EQ(codec.Incoming(), c.data);
    }
  }
}

TEST(TelnetCodecTest, WindowSizeAndTerminalTypeAreTakenWhereverTheStreamIsSplit) {
  // WILL NAWS and its size, WILL TTYPE (we ask for the name), the name.
  const Bytes stream =
      "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x84\x00\x2B\xFF\xF0"
      "\xFF\xFB\x18\xFF\xFA\x18\x00xterm-256color\xFF\xF0ok"s;
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    TelnetCodec codec;
    codec.Start();
    codec.Outgoing().clear();
    codec.Receive(Span(stream.substr(0, cut)));
    codec.Receive(Span(stream.substr(cut)));
    EXPECT_EQ(codec.WindowColumns(), 132);
    EXPECT_EQ(codec.WindowRows(), 43);
    EXPECT_EQ(codec.TerminalType(), "xterm-256color");
    EXPECT_EQ(codec.Incoming(), "ok");
    EXPECT_EQ(codec.Outgoing(), "\xFF\xFA\x18\x01\xFF\xF0"s) << "TTYPE SEND, and nothing for the answers";
  }
}

TEST(TelnetCodecTest, BinaryPeerSendsEveryEnterAsOneCrAndOutputDoublesIac) {
  TelnetCodec codec;
  codec.Start();
  codec.Outgoing().clear();
  // The caller's answers to our requests: DO ECHO, DO SGA, DO BINARY, WILL BINARY.
  codec.Receive(Span("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFD\x00\xFF\xFB\x00"s));
  EXPECT_TRUE(codec.PeerSendsBinary());
  EXPECT_EQ(codec.Outgoing(), "") << "answers to our own requests need none";
  codec.Receive(Span(Bytes("a\r\nb\r\0\xE9", 7)));
  EXPECT_EQ(codec.Incoming(), "a\rb\r\xE9") << "every form of Enter is one CR, binary or not";
  codec.Send(Span("\xFF\x01\xFF"));
  EXPECT_EQ(codec.Outgoing(), "\xFF\xFF\x01\xFF\xFF");
}

class SocketLineTest : public testing::Test {
 protected:
  SocketLineTest() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door_fd = sv[0];
    client = sv[1];
    int status = -1;
    line = OpenSocketDevice(door_fd, 19200, status);
    EXPECT_EQ(status, 0);
  }
  ~SocketLineTest() override {
    line.reset();
    if (client >= 0) close(client);
  }
  // What the client has received so far.
  Bytes ClientReads() {
    Bytes got;
    std::array<char, 4096> buf;
    for (;;) {
      const ssize_t n = recv(client, buf.data(), buf.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      got.append(buf.data(), n);
    }
    return got;
  }
  void ClientSends(const Bytes& b) { ASSERT_EQ(send(client, b.data(), b.size(), 0), ssize_t(b.size())); }
  Bytes LineReads() {
    std::array<unsigned char, 256> buf;
    const std::size_t n = line->Read(buf);
    return Bytes(reinterpret_cast<const char*>(buf.data()), n);
  }

  int door_fd = -1;
  int client = -1;
  std::unique_ptr<CallerDevice> line;
};

TEST_F(SocketLineTest, NegotiatesAndCarriesDataBothWays) {
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(ClientReads(), kOpening);
  EXPECT_TRUE(line->Carrier());
  EXPECT_EQ(line->Speed(), 19200);

  ClientSends("hi\xFF\xFF!\xFF");
  EXPECT_EQ(LineReads(), "hi\xFF!");
  ClientSends(
      "\xFD\x18"
      "more");  // the rest of IAC DO TTYPE
  EXPECT_EQ(LineReads(), "more");
  EXPECT_EQ(ClientReads(), "\xFF\xFC\x18") << "the refusal goes out with the next read";

  const Bytes out = "x\xFFy";
  EXPECT_EQ(line->Write(Span(out)), 3u);
  EXPECT_EQ(ClientReads(), "x\xFF\xFFy");
}

TEST_F(SocketLineTest, TheClientsWindowAndTerminalTypeAreTheLinesTerminal) {
  ASSERT_NE(line, nullptr);
  ClientReads();
  EXPECT_EQ(line->Terminal().rows, 0) << "nothing reported yet";
  EXPECT_EQ(line->Terminal().type, "");
  ClientSends("\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x1E\xFF\xF0\xFF\xFB\x18"s);
  // Asked without a read: the report counts once it has arrived.
  CallerTerminal t = line->Terminal();
  EXPECT_EQ(t.columns, 80);
  EXPECT_EQ(t.rows, 30);
  EXPECT_EQ(ClientReads(), "\xFF\xFA\x18\x01\xFF\xF0"s) << "TTYPE SEND";
  ClientSends("\xFF\xFA\x18\x00xterm-256color\xFF\xF0\xFF\xFA\x1F\x00\x50\x00\x28\xFF\xF0"s);
  t = line->Terminal();
  EXPECT_EQ(t.type, "xterm-256color");
  EXPECT_EQ(t.rows, 40) << "a resized window replaces the size";
  EXPECT_FALSE(t.utf8);
}

TEST_F(SocketLineTest, CarrierIsTheConnectionAndHangingUpEndsIt) {
  ASSERT_NE(line, nullptr);
  ClientSends("bye");
  shutdown(client, SHUT_WR);
  // The caller's last bytes are still read after the line has ended.
  EXPECT_FALSE(line->Carrier());
  EXPECT_EQ(LineReads(), "bye");
  EXPECT_EQ(line->Write(Span("x")), 0u) << "no SIGPIPE, nothing taken";

  // A fresh connection that the door hangs up.
  line.reset();
  close(client);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  client = sv[1];
  int status = -1;
  line = OpenSocketDevice(sv[0], 2400, status);
  ASSERT_NE(line, nullptr);
  ClientReads();
  line->SetDtr(false);
  EXPECT_FALSE(line->Carrier());
  char c;
  EXPECT_EQ(recv(client, &c, 1, 0), 0) << "the client sees the end of the connection";
}

// A connected TCP pair over loopback: unlike a socketpair, TCP takes part of
// a write when its buffer fills. -1s when loopback is not available.
std::pair<int, int> TcpPair() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener >= 0) close(listener);
    return {-1, -1};
  }
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(client);
    close(listener);
    return {-1, -1};
  }
  const int door = accept(listener, nullptr, nullptr);
  close(listener);
  return {door, client};
}

TEST(SocketDiscardTest, DiscardingOutputNeverCutsADoubledIac) {
  const auto [door, client] = TcpPair();
  if (door < 0) GTEST_SKIP() << "no loopback network";
  int small = 1;  // the smallest buffer the kernel allows
  setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  int status = -1;
  auto line = OpenSocketDevice(door, 2400, status);
  ASSERT_NE(line, nullptr);
  // An odd number of network bytes per write, so that the socket's cuts
  // fall between the two halves of a pair as often as not.
  const Bytes chunk = "x" + Bytes(99999, '\xFF');
  bool full = false;
  for (int i = 0; i < 10000 && !full; ++i) full = line->Write(Span(chunk)) == 0;
  ASSERT_TRUE(full) << "the socket should have filled";
  line->FlushOutput();
  // The client reads everything; the door's "E" comes last.
  Bytes got;
  std::array<char, 65536> buf;
  bool e_sent = false;
  for (int i = 0; i < 5000 && (got.empty() || got.back() != 'E'); ++i) {
    if (!e_sent && line->OutputPending() == 0) e_sent = line->Write(Span("E")) == 1;
    line->Write(Span(""));  // moves what is queued on
    const ssize_t n = recv(client, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n > 0) got.append(buf.data(), n);
    if (n <= 0) usleep(100);
  }
  close(client);
  ASSERT_EQ(got.substr(0, kOpening.size()), kOpening);
  got.erase(0, kOpening.size());
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got.back(), 'E');
  // Every IAC the client got is half of a pair: the data decodes cleanly.
  for (std::size_t i = 0; i + 1 < got.size(); ++i) {
    if (got[i] != '\xFF') {
      ASSERT_EQ(got[i], 'x') << "at " << i;
      continue;
    }
    ASSERT_EQ(got[i + 1], '\xFF') << "a lone IAC at " << i;
    ++i;
  }
}

TEST(SocketOpenTest, RefusesWhatIsNotAConnectedStream) {
  int status = 0;
  EXPECT_EQ(OpenSocketDevice(-1, 0, status), nullptr);
  EXPECT_EQ(status, EBADF);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(OpenSocketDevice(p[0], 0, status), nullptr);
  EXPECT_EQ(status, ENOTSOCK);
  close(p[0]);
  close(p[1]);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, sv), 0);
  EXPECT_EQ(OpenSocketDevice(sv[0], 0, status), nullptr);
  EXPECT_EQ(status, ENOTSOCK);
  close(sv[0]);
  close(sv[1]);
}

}  // namespace
}  // namespace qv::platform
