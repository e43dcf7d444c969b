// qvtool console --web: the running nodes' consoles served to a browser
// (platform/console_web_server.h) from this installation's page, with the
// access token and the console rule of each node's configuration.
#pragma once

#include <string>

namespace qv::tool {

struct ConsoleWebSettings {
  std::string listen;      // [ADDR:]PORT
  std::string dir = ".";   // where the nodes' sockets are looked for (as --list)
  std::string token_file;  // "" : a random token
  std::string home;        // "" : each node's configuration looked for above its socket
};

// Serves until SIGINT or SIGTERM; the exit status.
int ServeConsoleWeb(const ConsoleWebSettings& settings);

// "[ADDR:]PORT" ("8080", "0.0.0.0:8080", "[::1]:8080"); false when it is none.
bool ParseListenAddress(const std::string& text, std::string& address, int& port);

// The token in a token file: its first line without surrounding blanks.
// "" when the file cannot be read or the token is shorter than 16
// characters or holds anything but letters, digits, '-' and '_'.
std::string ReadTokenFile(const std::string& path);

}  // namespace qv::tool
