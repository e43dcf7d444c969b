// The telnet layer of a caller on a socket, with no I/O: bytes from the
// network go in and come out as the caller's data plus the replies the
// protocol owes; the caller's output goes in and comes out as network bytes.
//
// We are the server. Start() asks for what a BBS line needs: we WILL ECHO
// (the caller's terminal does not echo locally), WILL SGA (character at a
// time), and BINARY both ways (bytes 128-255 pass unchanged); and we ask
// the caller to tell its window size (NAWS) and terminal type (TTYPE). Options
// the caller offers or asks for that are not in that list are refused; the
// answers follow RFC 1143, so nothing is negotiated in a loop.
//
// Invariants: every IAC in the caller's output leaves doubled; a command
// split across two Receive calls is decoded as if it had come whole; until
// binary or not, CR NUL, CR LF and a bare LF from the caller arrive as a
// single CR (the ways clients send the Enter key), also when the pair is
// split across two reads.
//
// Subnegotiations of options we did not agree to are dropped whole before
// the protocol engine sees them, so no such option can change how the rest
// of the stream is read (a compression marker never turns decompression on).
//
// Must never: pass protocol bytes on as data (a subnegotiation too long to
// buffer is dropped to its end, not delivered); let a byte of input become
// more than one byte of the caller's data.
#pragma once

#include <cstddef>
#include <span>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace qv::platform {

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Queues our opening requests in Outgoing().
  void Start();
  // Decodes bytes from the network: data goes to Incoming(), replies to
  // Outgoing().
  void Receive(std::span<const unsigned char> bytes);
  // Encodes the caller's output into Outgoing().
  void Send(std::span<const unsigned char> data);

  // The caller's data, oldest first; the owner takes from the front.
  std::string& Incoming() { return incoming_; }
  // Network bytes to send, oldest first; the owner takes from the front.
  std::string& Outgoing() { return outgoing_; }

  // The caller agreed to send binary data.
  bool PeerSendsBinary() const { return peer_binary_; }
  // The caller's window as it last told it (NAWS); 0 while it has not.
  int WindowColumns() const { return columns_; }
  int WindowRows() const { return rows_; }
  // The caller's terminal type (TTYPE), printable ASCII, at most 40
  // characters; empty while it has not told one.
  const std::string& TerminalType() const { return terminal_type_; }

 private:
  static void OnEvent(telnet_t* t, telnet_event_t* ev, void* self);
  void AddData(const char* p, std::size_t n);
  // The bytes of `bytes` the protocol engine may see: everything but the
  // subnegotiations of options we never agreed to. Keeps its place across
  // calls, so a split never changes the result.
  void FilterSubnegotiations(std::span<const unsigned char> bytes);
  // Hands bytes to the protocol engine and empties them.
  void PassOn(std::string& bytes);
  // A subnegotiation of an option the caller agreed to (NAWS, TTYPE).
  bool SubnegotiationAccepted(unsigned char option) const;

  // Where the filter stands in the byte stream.
  enum class FilterState : unsigned char { kData, kIac, kOption, kSbOption, kSbSkip, kSbSkipIac };
  FilterState filter_ = FilterState::kData;

  telnet_t* telnet_ = nullptr;
  std::string incoming_;
  std::string outgoing_;
  bool peer_binary_ = false;
  bool peer_naws_ = false;
  bool peer_ttype_ = false;
  int columns_ = 0;
  int rows_ = 0;
  std::string terminal_type_;
  bool after_cr_ = false;     // the last data byte was a CR (NVT end-of-line pending)
  bool skipping_sb_ = false;  // an overlong subnegotiation is being dropped
};

}  // namespace qv::platform
