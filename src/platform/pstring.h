// Length-prefixed strings as the BBS stores them in its records: one length
// byte followed by N character bytes. Only the first `len` characters are
// significant, but the bytes past the length are kept exactly as read, so a
// record read and written back unchanged is byte-identical.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

static_assert(std::endian::native == std::endian::little,
              "records are mapped directly onto little-endian memory");

#pragma pack(push, 1)
template <std::size_t N>
struct PString {
  static_assert(N >= 1 && N <= 255);
  static constexpr std::size_t kMax = N;

  std::uint8_t len = 0;
  char data[N] = {};

  // The significant characters. A damaged length byte above N is read as N.
  std::string_view view() const { return {data, std::min<std::size_t>(len, N)}; }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return std::min<std::size_t>(len, N); }
  bool empty() const { return len == 0; }

  // Stores `s`, cut to N characters as an assignment to a short string does.
  // Only the stored characters are overwritten; the bytes past them keep
  // whatever the record held.
  void assign(std::string_view s) {
    const std::size_t n = std::min(s.size(), N);
    std::memcpy(data, s.data(), n);
    len = static_cast<std::uint8_t>(n);
  }
  PString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  // True when `s` fits without being cut.
  static constexpr bool Fits(std::string_view s) { return s.size() <= N; }

  bool operator==(std::string_view s) const { return view() == s; }
};
#pragma pack(pop)

}  // namespace qv
