// qvtool console --web's settings: the listening address and the token file.
#include "console_web.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/temp_dir.h"

namespace qv::tool {
namespace {

TEST(ConsoleWebSettings, ListenAddresses) {
  struct Case {
    const char* text;
    bool ok;
    const char* address;
    int port;
  } cases[] = {
      {"8080", true, "127.0.0.1", 8080},     {"0", true, "127.0.0.1", 0},
      {"0.0.0.0:80", true, "0.0.0.0", 80},   {"[::1]:8443", true, "::1", 8443},
      {"localhost:1", true, "localhost", 1}, {"65535", true, "127.0.0.1", 65535},
      {"65536", false, "", 0},               {"", false, "", 0},
      {":8080", false, "", 0},               {"1.2.3.4:", false, "", 0},
      {"80a", false, "", 0},                 {"-1", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string address;
    // Starts outside the valid range, so that a parsed port 0 can't be mistaken for one never set.
    int port = -1;
    ASSERT_EQ(ParseListenAddress(c.text, address, port), c.ok) << c.text;
    // The address and port in a refused row are only fillers; what the parser leaves in its
    // outputs then is not checked.
    if (!c.ok) continue;
    EXPECT_EQ(address, c.address) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

// The token is the first line with its surrounding blanks trimmed: the 16 characters of
// "abcdefghijklmnop" pass, 15 give an empty string.
TEST(ConsoleWebSettings, TokenFiles) {
  test::TempDir dir;
  struct Case {
    std::string contents;
    std::string token;
  } cases[] = {
      {"abcdefghijklmnop\n", "abcdefghijklmnop"},
      {"  A-b_C0123456789xyz \r\nsecond line\n", "A-b_C0123456789xyz"},
      {"abcdefghijklmno\n", ""},           // 15 characters
      {"abcdefgh ijklmnopq\n", ""},        // a blank inside
      {"abcdefghijklmnop&node=2\n", ""},   // would change the address
      {"\nabcdefghijklmnopqr\n", ""},      // the first line is empty
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir.str() + "/token" + std::to_string(++n);
    test::WriteBytes(path, std::vector<unsigned char>(c.contents.begin(), c.contents.end()));
    EXPECT_EQ(ReadTokenFile(path), c.token) << c.contents;
  }
  // A missing file gives the same empty string as a refused token.
  EXPECT_EQ(ReadTokenFile(dir.str() + "/missing"), "");
}

}  // namespace
}  // namespace qv::tool
