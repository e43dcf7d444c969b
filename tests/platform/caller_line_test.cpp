// The caller's line on standard input/output (over pipes and a pty) and on
// a serial port (over a pty), and the rule that picks one.
//
// A pty has no modem lines and forces 8 data bits whatever is asked, so the
// carrier detect and the 7-bit character size of a real port cannot be
// seen here; what a pty keeps (raw mode, speed, CLOCAL, HUPCL, RTS/CTS,
// ISTRIP) is checked instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <string>

#include "platform/caller_device.h"
#include "platform/process.h"

namespace qv::platform {
namespace {

std::span<const unsigned char> Span(const std::string& b) {
  return {reinterpret_cast<const unsigned char*>(b.data()), b.size()};
}

// Waits (at most two seconds) until fd has something to read: a pty hands
// bytes over a moment after they were written.
void AwaitInput(int fd) {
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, 2000);
}

std::string ReadAll(CallerDevice& line) {
  std::array<unsigned char, 256> buf;
  std::string got;
  while (const std::size_t n = line.Read(buf)) got.append(reinterpret_cast<const char*>(buf.data()), n);
  return got;
}

std::string ReadFd(int fd) {
  std::array<char, 256> buf;
  std::string got;
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    got.append(buf.data(), n);
  }
  return got;
}

struct Pipe {
  int r = -1, w = -1;
  Pipe() { EXPECT_EQ(pipe2(&r, O_CLOEXEC), 0); }
  ~Pipe() {
    if (r >= 0) close(r);
    if (w >= 0) close(w);
  }
  void CloseWrite() {
    close(w);
    w = -1;
  }
  void CloseRead() {
    close(r);
    r = -1;
  }
};

TEST(StdioLineTest, PipesCarryBytesAndTheirEndIsTheCarrier) {
  Pipe in, out;
  int status = -1;
  auto line = OpenStdioDevice(in.r, out.w, 9600, status);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadAll(*line), "");
  EXPECT_TRUE(line->Carrier());

  ASSERT_EQ(write(in.w, "key\xFF", 4), 4);
  EXPECT_EQ(ReadAll(*line), "key\xFF");
  EXPECT_EQ(line->Write(Span("screen\r\n")), 8u);
  fcntl(out.r, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(ReadFd(out.r), "screen\r\n");

  // The caller's side closes: the bytes before the end are still read.
  ASSERT_EQ(write(in.w, "last", 4), 4);
  in.CloseWrite();
  EXPECT_FALSE(line->Carrier());
  EXPECT_EQ(ReadAll(*line), "last");
}

TEST(StdioLineTest, ReaderGoneIsNoCarrierAndNoSignal) {
  Pipe in, out;
  int status = -1;
  auto line = OpenStdioDevice(in.r, out.w, 9600, status);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->ReaderPacesOutput()) << "only its reader empties a pipe";
  out.CloseRead();
  EXPECT_EQ(line->Write(Span("x")), 0u);  // SIGPIPE would have ended the test
  EXPECT_FALSE(line->Carrier());
}

TEST(StdioLineTest, FullPipeTakesWhatFitsWithoutBlockingAndFlagsComeBack) {
  Pipe in, out;
  const int flags_before = fcntl(out.w, F_GETFL);
  int status = -1;
  auto line = OpenStdioDevice(in.r, out.w, 9600, status);
  ASSERT_NE(line, nullptr);
  const std::string big(1 << 20, 'z');
  const std::size_t n = line->Write(Span(big));
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, big.size());
  EXPECT_EQ(line->Write(Span(big)), 0u);
  line.reset();
  EXPECT_EQ(fcntl(out.w, F_GETFL), flags_before);
}

TEST(StdioLineTest, HangingUpEndsBothSides) {
  Pipe in, out;
  int status = -1;
  auto line = OpenStdioDevice(in.r, out.w, 9600, status);
  ASSERT_NE(line, nullptr);
  line->SetDtr(false);
  EXPECT_FALSE(line->Carrier());
  char c;
  EXPECT_EQ(read(out.r, &c, 1), 0) << "the reader sees the end";
}

TEST(StdioLineTest, TerminalInputIsRawWhileTheLineIsOpen) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  tcgetattr(slave, &before);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  {
    int status = -1;
    auto line = OpenStdioDevice(slave, slave, 9600, status);
    ASSERT_NE(line, nullptr);
    termios t{};
    tcgetattr(slave, &t);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    ASSERT_EQ(write(master, "q", 1), 1);
    AwaitInput(slave);
    EXPECT_EQ(ReadAll(*line), "q") << "a key arrives without Enter";
  }
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  close(master);
  close(slave);
}

class SerialLineTest : public testing::Test {
 protected:
  SerialLineTest() {
    std::array<char, 64> name{};
    EXPECT_EQ(openpty(&master, &probe, name.data(), nullptr, nullptr), 0);
    path = name.data();
  }
  ~SerialLineTest() override {
    close(master);
    close(probe);
  }
  termios Settings() {
    termios t{};
    tcgetattr(probe, &t);
    return t;
  }

  int master = -1;
  int probe = -1;  // a second descriptor of the port, to look at its settings
  std::string path;
};

TEST_F(SerialLineTest, OpensRaw8N1AtTheSpeedWithoutHangingUpOnClose) {
  int status = -1;
  auto line = OpenSerialDevice(path.c_str(), 2400, status);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(status, 0);
  const termios t = Settings();
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(cfgetispeed(&t), B2400);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL | CRTSCTS), 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);

  EXPECT_TRUE(line->SetSpeed(57600));
  const termios faster = Settings();
  EXPECT_EQ(cfgetospeed(&faster), B57600);
  EXPECT_EQ(line->Speed(), 57600);
  EXPECT_FALSE(line->SetSpeed(12345));
  EXPECT_EQ(line->Speed(), 57600);

  line->SetHardwareFlow(true);
  EXPECT_NE(Settings().c_cflag & CRTSCTS, 0u);
  line->SetHardwareFlow(false);
  EXPECT_EQ(Settings().c_cflag & CRTSCTS, 0u);

  EXPECT_TRUE(line->SetFormat(LineFormat::k7E1));
  EXPECT_EQ(line->Format(), LineFormat::k7E1);
  EXPECT_NE(Settings().c_iflag & ISTRIP, 0u);
  EXPECT_TRUE(line->SetFormat(LineFormat::k8N1));
  EXPECT_EQ(Settings().c_iflag & ISTRIP, 0u);
}

TEST_F(SerialLineTest, CarriesBytesAndCountsAsOnlineUntilDtrDrops) {
  int status = -1;
  auto line = OpenSerialDevice(path.c_str(), 38400, status);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->Carrier()) << "no modem lines: a carrier until DTR drops";
  EXPECT_FALSE(line->ReaderPacesOutput()) << "a modem may hold output back";
  ASSERT_EQ(write(master, "AT\r\xE9", 4), 4);
  AwaitInput(probe);
  EXPECT_EQ(ReadAll(*line), "AT\r\xE9");
  EXPECT_EQ(line->Write(Span("OK\r\n")), 4u);
  AwaitInput(master);
  fcntl(master, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(ReadFd(master), "OK\r\n");
  line->SetDtr(false);
  EXPECT_FALSE(line->Carrier());
}

TEST_F(SerialLineTest, RefusesWhatIsNotAPortOrASpeed) {
  int status = 0;
  EXPECT_EQ(OpenSerialDevice("/nonexistent/ttyQV", 2400, status), nullptr);
  EXPECT_EQ(status, ENOENT);
  EXPECT_EQ(OpenSerialDevice("/dev/null", 2400, status), nullptr);
  EXPECT_EQ(status, ENOTTY);
  EXPECT_EQ(OpenSerialDevice(path.c_str(), 0, status), nullptr);
  EXPECT_EQ(status, EINVAL);
}

TEST(CallerLineChoiceTest, SocketThenStdioThenSerial) {
  FakeEnvironment env;
  ScopedEnvironment scope(env);
  int status = 0;
  const struct {
    std::string socket, stdio, comdev;
    int port;
    int status;
  } failures[] = {
      {"abc", "1", "", 1, EBADF},  // the socket comes first, and is no number
      {"-3", "", "", 1, EBADF},
      {"999", "", "", 1, EBADF},                   // no such descriptor
      {"", "0", "/nonexistent/ttyQV", 1, ENOENT},  // QVSTDIO must be 1
      {"", "", "", 0, ENODEV},                     // no port number, no device
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.socket + "|" + c.stdio + "|" + c.comdev);
    env.Set("QVSOCKET", c.socket);
    env.Set("QVSTDIO", c.stdio);
    env.Set("QVCOMDEV", c.comdev);
    EXPECT_EQ(OpenCallerDevice(c.port, 2400, status), nullptr);
    EXPECT_EQ(status, c.status);
  }
  // Standard input and output, pointed at pipes while the line is open.
  env.Set("QVSOCKET", "");
  env.Set("QVSTDIO", "1");
  Pipe in, out;
  const int saved_in = dup(0), saved_out = dup(1);
  dup2(in.r, 0);
  dup2(out.w, 1);
  auto stdio_line = OpenCallerDevice(1, 2400, status);
  const bool opened = stdio_line != nullptr;
  const std::size_t written = opened ? stdio_line->Write(Span("via stdout")) : 0;
  stdio_line.reset();
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  close(saved_in);
  close(saved_out);
  ASSERT_TRUE(opened);
  EXPECT_EQ(written, 10u);
  out.CloseWrite();
  EXPECT_EQ(ReadFd(out.r), "via stdout");
}

}  // namespace
}  // namespace qv::platform
