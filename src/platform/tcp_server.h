// The listening side of a telnet BBS: a TCP port, the connections it
// accepts, writing to a connection before and after a door has it, and
// hanging a connection up so that what was written still arrives.
//
// Descriptors are plain ints because they are handed to the door by number
// (QVSOCKET). A listening socket is close-on-exec, so no door inherits it; an
// accepted connection is not, so the door started for it does.
//
// Must never: raise SIGPIPE, or block without a bound (every wait has one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// Listens on `address` ("0.0.0.0", "127.0.0.1", "::"; empty is every
// address) and `port` (0: any free port). The descriptor, or -1 with `error`.
int ListenTcp(const std::string& address, std::uint16_t port, std::string& error);
// The port a listening socket is bound to; 0 when unknown.
std::uint16_t LocalPort(int fd);
// The listening socket a service manager handed over by socket activation
// (LISTEN_FDS=1 and LISTEN_PID this process: descriptor 3), made
// close-on-exec; -1 when there is none.
int ActivatedListenSocket();

// Waits up to `timeout_ms` for a connection; the new descriptor (-1 when
// none came, or the wait was interrupted) and, in `peer`, who it is from.
int AcceptTcp(int listen_fd, std::int32_t timeout_ms, std::string* peer);

// Writes all of `bytes`, waiting at most `timeout_ms` for the connection to
// take them; false when it would not.
bool WriteToConnection(int fd, std::string_view bytes, std::int32_t timeout_ms = 5000);
// Ends the connection: no more output, then what the other side still sends
// is read and dropped until it closes or `linger_ms` pass (closing with
// unread input would reset the connection and lose the last output).
void HangUpConnection(int fd, std::int32_t linger_ms = 2000);

// Who is at the other end of a connection ("127.0.0.1:40112"); "unknown"
// when that cannot be told.
std::string PeerAddress(int fd);
bool IsSocket(int fd);
// The same object behind two descriptors (a socket on 0 and on 1).
bool SameOpenFile(int a, int b);
// A copy of `fd` above the standard streams, not close-on-exec; -1 on failure.
int DuplicateDescriptor(int fd);
// Points descriptor `fd` at /dev/null.
void PointAtDevNull(int fd);
void CloseDescriptor(int fd);

}  // namespace qv::platform
