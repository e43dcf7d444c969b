// The fuzz targets' check: a broken invariant names itself on standard
// error (so a crash artifact says which one) and aborts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define QV_FUZZ_CHECK(cond)                                                          \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

namespace qv::fuzz {

// For the report of a mismatch: control bytes and high bytes as \xNN.
inline std::string Escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace qv::fuzz
