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
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

constexpr const char* kOverflowWarning = "subnegotiation buffer size limit";

constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;

// The longest terminal type we keep; longer names are cut.
constexpr std::size_t kMaxTerminalType = 40;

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
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
}

bool TelnetCodec::SubnegotiationAccepted(unsigned char option) const {
  return (option == TELNET_TELOPT_NAWS && peer_naws_) || (option == TELNET_TELOPT_TTYPE && peer_ttype_);
}

void TelnetCodec::Receive(std::span<const unsigned char> bytes) {
  FilterSubnegotiations(bytes);
}

void TelnetCodec::PassOn(std::string& bytes) {
  if (!bytes.empty()) telnet_recv(telnet_, bytes.data(), bytes.size());
  bytes.clear();
}

void TelnetCodec::FilterSubnegotiations(std::span<const unsigned char> bytes) {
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
          // WILL, WONT, DO and DONT name an option next: that byte is no
          // IAC, whatever its value (option 255 included).
          filter_ = b >= kWill && b <= kDont ? FilterState::kOption : FilterState::kData;
        }
        break;
      case FilterState::kOption:
        out += static_cast<char>(b);
        filter_ = FilterState::kData;
        break;
      case FilterState::kSbOption:
        // What came before may be the very WILL that agrees to this option.
        PassOn(out);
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
  PassOn(out);
}

void TelnetCodec::Send(std::span<const unsigned char> data) {
  if (!data.empty()) telnet_send(telnet_, reinterpret_cast<const char*>(data.data()), data.size());
}

void TelnetCodec::AddData(const char* p, std::size_t n) {
  if (skipping_sb_) return;
  // Enter is CR; clients send it as CR NUL, CR LF or a bare LF, in binary
  // mode as well, and each of these is one Enter.
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (after_cr_ && (c == '\0' || c == '\n')) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    if (c == '\n') c = '\r';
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
      if (ev->neg.telopt == TELNET_TELOPT_NAWS) self.peer_naws_ = true;
      if (ev->neg.telopt == TELNET_TELOPT_TTYPE) {
        self.peer_ttype_ = true;
        telnet_ttype_send(self.telnet_);
      }
      break;
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self.peer_binary_ = false;
      if (ev->neg.telopt == TELNET_TELOPT_NAWS) self.peer_naws_ = false;
      if (ev->neg.telopt == TELNET_TELOPT_TTYPE) self.peer_ttype_ = false;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (ev->sub.telopt == TELNET_TELOPT_NAWS && ev->sub.size == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(ev->sub.buffer);
        self.columns_ = b[0] << 8 | b[1];
        self.rows_ = b[2] << 8 | b[3];
      }
      break;
    case TELNET_EV_TTYPE:
      if (ev->ttype.cmd == TELNET_TTYPE_IS && ev->ttype.name != nullptr) {
        std::string name;
        for (const char* q = ev->ttype.name; *q != '\0' && name.size() < kMaxTerminalType; ++q) {
          if (*q > ' ' && *q < 0x7F) name += *q;  // printable only: it goes into logs
        }
        self.terminal_type_ = name;
      }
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
