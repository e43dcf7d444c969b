#include "platform/caller_utf8.h"

#include <optional>
#include <string>

#include "platform/caller_forwarding.h"
#include "platform/cp437.h"

namespace qv::platform {
namespace {

constexpr std::size_t kMaxUtf8 = 4;

// The UTF-8 form of one code page 437 byte from 80h.
std::string Utf8Of(unsigned char c) { return Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&c), 1)); }

// How long the UTF-8 character that starts with `lead` is; 0 for a byte
// that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

class Utf8Caller final : public ForwardingCallerDevice {
 public:
  explicit Utf8Caller(std::unique_ptr<CallerDevice> line) : ForwardingCallerDevice(std::move(line)) {}

  std::size_t Read(std::span<unsigned char> buf) override {
    // A caller's byte never becomes more than one door byte, so what is
    // read fits `buf` once translated, in place.
    const std::size_t got = line().Read(buf);
    std::size_t out = 0;
    for (std::size_t i = 0; i < got; ++i) {
      if (const auto c = Take(buf[i])) buf[out++] = *c;
    }
    return out;
  }

  std::size_t Write(std::span<const unsigned char> data) override {
    std::size_t taken = 0;
    for (const unsigned char c : data) {
      if (!pending_.empty()) {
        // What a short write left of a character goes first.
        const std::size_t n =
            line().Write(std::span(reinterpret_cast<const unsigned char*>(pending_.data()), pending_.size()));
        pending_.erase(0, n);
        if (!pending_.empty()) break;
      }
      if (c < 0x80) {
        if (line().Write(std::span(&c, 1)) == 0) break;
      } else {
        const std::string u = Utf8Of(c);
        const std::size_t n =
            line().Write(std::span(reinterpret_cast<const unsigned char*>(u.data()), u.size()));
        if (n == 0) break;
        pending_ = u.substr(n);  // sent whole at the next write, before anything else
      }
      ++taken;
    }
    return taken;
  }

  std::size_t OutputPending() override { return line().OutputPending() + pending_.size(); }
  void FlushInput() override {
    line().FlushInput();
    held_.clear();
  }
  void FlushOutput() override {
    line().FlushOutput();
    pending_.clear();
  }
  CallerTerminal Terminal() override {
    CallerTerminal t = line().Terminal();
    t.utf8 = true;
    return t;
  }

 private:
  // One byte from the caller; the code page 437 byte a completed character
  // gives, if any.
  std::optional<unsigned char> Take(unsigned char b) {
    if (held_.empty()) {
      const std::size_t len = SequenceLength(b);
      if (len == 1) return b;
      if (len == 0) return std::nullopt;  // a stray continuation or a bad lead: dropped
      held_.push_back(static_cast<char>(b));
      need_ = len;
      return std::nullopt;
    }
    if ((b & 0xC0) != 0x80) {  // cut short: drop what was held, start again
      held_.clear();
      return Take(b);
    }
    held_.push_back(static_cast<char>(b));
    if (held_.size() < need_) return std::nullopt;
    const std::optional<std::string> cp = Utf8ToCp437(held_);
    held_.clear();
    if (!cp || cp->size() != 1) return std::nullopt;
    const auto c = static_cast<unsigned char>((*cp)[0]);
    return c >= 0x80 ? std::optional<unsigned char>(c) : std::nullopt;  // controls only as plain bytes
  }

  std::string held_;     // the start of a character from the caller
  std::size_t need_ = 0;  // its length
  std::string pending_;  // the rest of a character a short write left
};

}  // namespace

std::unique_ptr<CallerDevice> Utf8CallerDevice(std::unique_ptr<CallerDevice> line) {
  if (!line) return nullptr;
  return std::make_unique<Utf8Caller>(std::move(line));
}

}  // namespace qv::platform
