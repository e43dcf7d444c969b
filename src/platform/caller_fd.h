// Descriptor helpers shared by the caller devices (serial, socket, stdio):
// reads and writes that never wait and never raise SIGPIPE, and the small
// "has this line ended" bookkeeping they all need.
//
// Internal to platform/: nothing outside this folder includes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::platform::caller_fd {

// What one attempt at the descriptor gave.
struct IoResult {
  std::size_t bytes = 0;  // moved
  bool ended = false;     // the line is gone (end of input, hang-up, a hard error)
};

// Reads what has arrived without waiting (the descriptor need not be
// non-blocking: it is polled first).
IoResult ReadNow(int fd, unsigned char* buf, std::size_t n);
// Writes what the descriptor takes now. The descriptor must be non-blocking
// (or a socket, which is written with MSG_DONTWAIT). A reader that went away
// ends the line instead of raising SIGPIPE.
IoResult WriteNow(int fd, const unsigned char* data, std::size_t n, bool is_socket);
// The descriptor has input or an end of input waiting.
bool ReadableNow(int fd);

}  // namespace qv::platform::caller_fd
