/*
 * Serves the running nodes' consoles to a browser through platform::WebConsoleServer.
 * ServeConsoleWeb settles the listen address and the token first, then loads the page's files into
 * memory with that token written in, and only then listens and runs. What can change while it runs
 * is not kept: the callbacks handed to the server list the sockets and read a node's configuration
 * again at each call. The helpers report failure by an empty result, false or a message, which
 * ServeConsoleWeb turns into exit status 2.
 */
#include "console_web.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "data/console_access.h"
#include "platform/console_key_words.h"
#include "platform/console_viewer.h"
#include "platform/console_web_server.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "records/qvtype.h"

#ifndef QV_WEB_SOURCE_DIR
#define QV_WEB_SOURCE_DIR "web"
#endif
#ifndef QV_INSTALLED_WEB_DIR
#define QV_INSTALLED_WEB_DIR "share/fennick/web"
#endif

namespace qv::tool {
namespace {

namespace fs = std::filesystem;

// An installed qvtool (PREFIX/bin) serves PREFIX/share's page; one run from
// the build tree the source tree's.
fs::path WebDir() {
  // Two parent_path calls take off the program's name and its directory: /usr/local/bin/qvtool
  // gives /usr/local, and the page is looked for in /usr/local/share/fennick/web.
  const fs::path self = platform::ProgramPath();
  if (!self.empty()) {
    const fs::path installed = self.parent_path().parent_path() / QV_INSTALLED_WEB_DIR;
    std::error_code ec;
    // With the error_code form, a directory that cannot be examined counts as not installed
    // instead of throwing.
    if (fs::exists(installed / "console.html", ec)) return installed;
  }
  return QV_WEB_SOURCE_DIR;
}

// Leaves `out` as it was when the file cannot be opened. Binary mode matters because ConfigOf
// reads a record this way.
bool ReadWhole(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string RandomToken() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string t;
  // Four bits of each draw pick one hex digit, so the token is 32 characters, a form ReadTokenFile
  // would accept too.
  for (int i = 0; i < 32; ++i) t.push_back(kHex[rd() & 15]);
  return t;
}

// The program's own tables for the page: the glyph of every code page 437
// byte, and the PC key word of every character with and without Alt.
std::string TablesScript() {
  std::ostringstream js;
  js << "// Made by qvtool from its own tables.\n\"use strict\";\nconst QV_CP437 = [";
  // The cast to unsigned makes the stream write a number whatever character type the table
  // returns. The page indexes the array by byte, so the order and the 256 entries must stay.
  for (int b = 0; b < 256; ++b) js << (b ? "," : "") << static_cast<unsigned>(Cp437ToUnicode(static_cast<unsigned char>(b)));
  js << "];\nconst QV_KEY_FOR_CHAR = [";
  for (int b = 0; b < 256; ++b) js << (b ? "," : "") << platform::KeyWordForChar(static_cast<unsigned char>(b));
  js << "];\nconst QV_ALT_KEY_FOR_CHAR = [";
  for (int b = 0; b < 128; ++b) js << (b ? "," : "") << platform::AltKeyWordForChar(static_cast<unsigned char>(b));
  js << "];\n";
  return js.str();
}

// "" when every file of the page was read.
std::string LoadAssets(const std::string& token, std::map<std::string, platform::WebAsset>& assets) {
  const fs::path dir = WebDir();
  struct File {
    const char* url;
    const char* file;
    const char* type;
  };
  static constexpr File kFiles[] = {
      {"/", "console.html", "text/html; charset=utf-8"},
      {"/console.js", "console.js", "text/javascript; charset=utf-8"},
      {"/console.css", "console.css", "text/css; charset=utf-8"},
      {"/xterm.js", "vendor/xterm/xterm.js", "text/javascript; charset=utf-8"},
      {"/xterm.css", "vendor/xterm/xterm.css", "text/css; charset=utf-8"},
      {"/LICENSE.xterm", "vendor/xterm/LICENSE", "text/plain; charset=utf-8"},
  };
  for (const File& f : kFiles) {
    platform::WebAsset a{f.type, {}};
    // The first file that cannot be read ends the loading, and its full path becomes the message.
    if (!ReadWhole(dir / f.file, a.body)) return (dir / f.file).string() + ": cannot be read";
    assets[f.url] = std::move(a);
  }
  std::string& page = assets["/"].body;
  // Each search starts again at the top of the page. It ends because a token has only letters,
  // digits, '-' and '_', so putting one in never makes a new @TOKEN@.
  for (std::size_t at; (at = page.find("@TOKEN@")) != std::string::npos;) page.replace(at, 7, token);
  assets["/tables.js"] = platform::WebAsset{"text/javascript; charset=utf-8", TablesScript()};
  return "";
}

int NodeOfSocket(const std::string& path) {
  const std::string name = fs::path(path).filename().string();  // CONSOLE.<n>.sock
  try {
    // "CONSOLE." is 8 characters, so CONSOLE.12.sock leaves "12.sock" and stoi stops at the dot
    // with 12. A name too short or without a number throws and becomes 0, which the node list
    // leaves out.
    return std::stoi(name.substr(8));
  } catch (...) {
    return 0;
  }
}

// The configuration of the node whose socket is `socket_path`: the home
// directory's when one was named, else the first ZAVEVADI.DAT found in the
// socket's directory or up to three above it (HOME/QVWORK/NODE<n>).
std::optional<TZaveVadiRec> ConfigOf(const std::string& home, const std::string& socket_path) {
  std::vector<fs::path> places;
  if (!home.empty()) {
    places.push_back(home);
  } else {
    fs::path p = fs::absolute(socket_path).parent_path();
    // For /bbs/QVWORK/NODE3/CONSOLE.3.sock the places are /bbs/QVWORK/NODE3, /bbs/QVWORK, /bbs and
    // /. The count is what ends the loop at the root, whose parent is the root itself.
    for (int up = 0; up < 4 && !p.empty(); ++up, p = p.parent_path()) places.push_back(p);
  }
  for (const fs::path& dir : places) {
    std::string bytes;
    if (!ReadWhole(dir / "ZAVEVADI.DAT", bytes)) continue;
    // A file shorter than the record ends the search with no configuration; directories further up
    // are not tried in its place.
    if (bytes.size() < sizeof(TZaveVadiRec)) return std::nullopt;
    TZaveVadiRec config{};
    std::memcpy(&config, bytes.data(), sizeof config);
    return config;
  }
  return std::nullopt;
}

}  // namespace

bool ParseListenAddress(const std::string& text, std::string& address, int& port) {
  std::string port_text = text;
  address = "127.0.0.1";
  // The last colon splits the text, so "[::1]:8080" gives "[::1]" and "8080", and the brackets
  // then come off. Without a colon the whole text is the port and the address stays the loopback
  // one.
  if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    address = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
    }
    if (address.empty()) return false;
  }
  // At most five digits reach stoi, so it can neither throw nor overflow; 99999 gets through here
  // and is refused by the range check below.
  if (port_text.empty() || port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  port = std::stoi(port_text);
  return port <= 65535;
}

std::string ReadTokenFile(const std::string& path) {
  std::string text;
  if (!ReadWhole(path, text)) return "";
  // Without a newline, find gives npos and substr keeps the whole text. The '\r' of a CRLF line
  // goes with the blanks, before the length is checked.
  text = text.substr(0, text.find('\n'));
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  while (!text.empty() && blank(text.front())) text.erase(0, 1);
  if (text.size() < 16) return "";
  for (const char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    if (!ok) return "";
  }
  return text;
}

int ServeConsoleWeb(const ConsoleWebSettings& settings) {
  platform::WebConsoleOptions options;
  int port = 0;
  if (!ParseListenAddress(settings.listen, options.address, port)) {
    std::fprintf(stderr, "qvtool console: --web wants [ADDR:]PORT, not %s\n", settings.listen.c_str());
    return 2;
  }
  options.port = static_cast<std::uint16_t>(port);
  if (!settings.token_file.empty()) {
    options.token = ReadTokenFile(settings.token_file);
    if (options.token.empty()) {
      std::fprintf(stderr,
                   "qvtool console: %s holds no token (one line of at least 16 letters, digits, '-' or '_')\n",
                   settings.token_file.c_str());
      return 2;
    }
  } else {
    options.token = RandomToken();
  }
  if (const std::string err = LoadAssets(options.token, options.assets); !err.empty()) {
    std::fprintf(stderr, "qvtool console: the page is missing: %s\n", err.c_str());
    return 2;
  }

  // The callbacks capture copies of these strings, so they do not depend on `settings`.
  const std::string dir = settings.dir;
  const std::string home = settings.home;
  // The node number to its socket, as --list finds them now.
  const auto nodes = [dir] {
    std::vector<platform::WebConsoleNode> out;
    for (const std::string& path : platform::ListConsoleSockets(dir)) {
      const int n = NodeOfSocket(path);
      bool seen = false;
      // The first socket listed for a node number wins; a later one with the same number is
      // dropped.
      for (const auto& o : out) seen = seen || o.node == n;
      if (n > 0 && !seen) out.push_back({n, path});
    }
    return out;
  };
  const auto socket_of = [nodes](int node) {
    for (const auto& n : nodes()) {
      if (n.node == node) return n.socket_path;
    }
    return std::string();
  };
  options.list_nodes = nodes;
  // No configuration found: no keys (the rule cannot be known).
  options.key_access = [home, socket_of](int node) {
    // Read at each call, so a changed ZAVEVADI.DAT counts without a restart.
    const std::optional<TZaveVadiRec> config = ConfigOf(home, socket_of(node));
    if (!config) return platform::WebKeyAccess::kRefused;
    switch (ConsoleRuleOf(*config)) {
      case ConsoleRule::kOpen:
        return platform::WebKeyAccess::kOpen;
      case ConsoleRule::kPassword:
        return platform::WebKeyAccess::kPassword;
      case ConsoleRule::kRefused:
        break;
    }
    return platform::WebKeyAccess::kRefused;
  };
  options.password_ok = [home, socket_of](int node, std::string_view password) {
    const std::optional<TZaveVadiRec> config = ConfigOf(home, socket_of(node));
    // A password is compared only while the node's rule asks for one; under the open or refused
    // rule the answer is false even for a matching password.
    return config && ConsoleRuleOf(*config) == ConsoleRule::kPassword && ConsolePasswordMatches(password, *config);
  };

  // Copied before `options` is moved into the server, since the line printed below still needs
  // both.
  const std::string address = options.address;
  const std::string token = options.token;
  platform::WebConsoleServer server(std::move(options));
  if (const std::string err = server.Listen(); !err.empty()) {
    std::fprintf(stderr, "qvtool console: cannot listen: %s\n", err.c_str());
    return 2;
  }
  // Only an IPv6 address contains a colon, and a URL needs brackets around it to tell it from the
  // port.
  const bool v6 = address.find(':') != std::string::npos;
  std::printf("qvtool console: the node consoles at http://%s%s%s:%u/?token=%s\n", v6 ? "[" : "", address.c_str(),
              v6 ? "]" : "", static_cast<unsigned>(server.port()), token.c_str());
  // Run does not return while serving, so without the flush a piped or redirected output could
  // hold the address back until the end.
  std::fflush(stdout);
  server.Run();
  return 0;
}

}  // namespace qv::tool
