// The telnet layer over libtelnet: libtelnet parses and keeps the RFC 1143
// option states; this file decides which options we take and turns its
// events into the two byte queues.
#include "platform/telnet_codec.h"

// libtelnet.h uses size_t without including its header.
#include <libtelnet.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace qv::platform {
namespace {

// What we agree to: us = what we do ourselves, him = what we let the caller do.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr const char* kOverflowWarning = "subnegotiation buffer size limit";

}  // namespace

TelnetCodec::TelnetCodec() : telnet_(telnet_init(kOptions, &TelnetCodec::OnEvent, 0, this)) {
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetCodec::~TelnetCodec() { telnet_free(telnet_); }

void TelnetCodec::Start() {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetCodec::Receive(std::span<const unsigned char> bytes) {
  if (!bytes.empty()) telnet_recv(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void TelnetCodec::Send(std::span<const unsigned char> data) {
  if (!data.empty()) telnet_send(telnet_, reinterpret_cast<const char*>(data.data()), data.size());
}

void TelnetCodec::AddData(const char* p, std::size_t n) {
  if (skipping_sb_) return;
  if (peer_binary_) {
    incoming_.append(p, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (after_cr_ && (c == '\0' || c == '\n')) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    incoming_ += c;
  }
}

void TelnetCodec::OnEvent(telnet_t* /*t*/, telnet_event_t* ev, void* self_ptr) {
  auto& self = *static_cast<TelnetCodec*>(self_ptr);
  switch (ev->type) {
    case TELNET_EV_DATA:
      self.AddData(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND:
      self.outgoing_.append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_WILL:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self.peer_binary_ = true;
      break;
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self.peer_binary_ = false;
      break;
    case TELNET_EV_IAC:
      if (ev->iac.cmd == TELNET_SE) self.skipping_sb_ = false;
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      // libtelnet goes back to reading data after a subnegotiation overflows
      // its buffer, so the rest of it, up to IAC SE, would pass as the
      // caller's data. That warning carries no error code of its own; it is
      // known by its text (any other warning leaves the data alone).
      if (ev->error.msg != nullptr && std::strstr(ev->error.msg, kOverflowWarning) != nullptr) {
        self.skipping_sb_ = true;
      }
      break;
    default:
      // Other commands (NOP, AYT, GA, subnegotiations of options we refused)
      // carry nothing the door uses.
      break;
  }
}

}  // namespace qv::platform
