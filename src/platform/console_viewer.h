// The viewer's end of a shared console's socket (console_shared.h): connects,
// sends keys and keyboard requests, and takes the frames the node sends.
#pragma once

#include <string>
#include <vector>

#include "platform/console_protocol.h"

namespace qv::platform {

class ConsoleViewerLink {
 public:
  ConsoleViewerLink() = default;
  ~ConsoleViewerLink();
  ConsoleViewerLink(const ConsoleViewerLink&) = delete;
  ConsoleViewerLink& operator=(const ConsoleViewerLink&) = delete;

  // False when nothing listens at `path`.
  bool Connect(const std::string& path);
  void Close();
  int fd() const { return fd_; }
  // Blocking until written; false when the node is gone.
  bool Send(const std::string& frame);
  // Reads what has arrived, without waiting, and appends its whole frames.
  // False when the node closed the connection (frames before are kept).
  bool Receive(std::vector<remote::Frame>& out);

 private:
  int fd_ = -1;
  std::string in_;
};

// The sockets named CONSOLE.<node>.sock under `dir` (the node directories
// below it included, one level) that a node is listening on, sorted.
std::vector<std::string> ListConsoleSockets(const std::string& dir);

// The socket name of a node: CONSOLE.<node>.sock.
std::string ConsoleSocketName(int node);

}  // namespace qv::platform
