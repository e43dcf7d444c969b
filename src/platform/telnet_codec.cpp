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

constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

// Options whose subnegotiations we read. None of the options we agree to
// (ECHO, SGA, BINARY) has one.
constexpr bool SubnegotiationAccepted(unsigned char /*option*/) { return false; }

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
  const std::string passed = FilterSubnegotiations(bytes);
  if (!passed.empty()) telnet_recv(telnet_, passed.data(), passed.size());
}

std::string TelnetCodec::FilterSubnegotiations(std::span<const unsigned char> bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  for (const unsigned char b : bytes) {
    switch (filter_) {
      case FilterState::kData:
        if (b == kIac) {
          filter_ = FilterState::kIac;  // held until the next byte says what it starts
        } else {
          out += static_cast<char>(b);
        }
        break;
      case FilterState::kIac:
        if (b == kSb) {
          filter_ = FilterState::kSbOption;
        } else {
          out += static_cast<char>(kIac);
          out += static_cast<char>(b);
          filter_ = FilterState::kData;
        }
        break;
      case FilterState::kSbOption:
        if (SubnegotiationAccepted(b)) {
          out += static_cast<char>(kIac);
          out += static_cast<char>(kSb);
          out += static_cast<char>(b);
          filter_ = FilterState::kData;  // the engine reads it to its IAC SE
        } else {
          filter_ = FilterState::kSbSkip;
        }
        break;
      case FilterState::kSbSkip:
        if (b == kIac) filter_ = FilterState::kSbSkipIac;
        break;
      case FilterState::kSbSkipIac:
        // IAC SE ends it; IAC IAC is a data byte inside it.
        filter_ = b == kSe ? FilterState::kData : FilterState::kSbSkip;
        break;
    }
  }
  return out;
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
