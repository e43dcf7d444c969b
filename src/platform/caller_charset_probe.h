// Whether the caller's terminal speaks UTF-8, asked of the terminal itself
// (QVCHARSET=auto) when the line opens:
//
//   1. ESC "[6n" (where is the cursor?), the letter e-acute as UTF-8 (two
//      bytes, both printable in code page 437 and in Latin-1), ESC "[6n".
//   2. The two cursor-position reports (ESC "[" row ";" column "R") are
//      awaited on the line's wait source until a deadline (1.5 s): the
//      letter advanced the cursor one column on a UTF-8 terminal, two on
//      one that shows each byte.
//   3. What the probe drew is wiped: with a report, the cursor goes back to
//      where the first report put it and the rest of that line is erased;
//      with none, backspaces, blanks and backspaces cover what a terminal
//      that shows the probe as text drew.
//
// No answer (a dumb terminal, a pipe), a single report, or an advance other
// than 1 means code page 437: the door's own bytes are the safe choice.
//
// Invariants: every byte from the caller that is not part of a report is
// kept, in order, and read by the door before anything that arrives after
// it (a key typed during the probe is not lost); a report split across two
// reads is recognised as if it had come whole; a sequence that starts like
// a report and turns out otherwise (an arrow key, ESC "[" "2" "~") is the
// caller's typing.
//
// Must never: spin (every wait is one wait of the clock on the line), wait
// past the deadline, or go on once the carrier has gone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/caller_device.h"

namespace qv::platform {

inline constexpr std::int32_t kCharsetProbeTimeout_ms = 1500;

// One cursor-position report, from 1 as the terminal counts.
struct CursorPosition {
  int row = 0;
  int column = 0;
  bool operator==(const CursorPosition&) const = default;
};

// The reports in the bytes from the caller, and everything else the caller
// sent. No I/O: bytes in, reports and typed bytes out.
class CursorReportScanner {
 public:
  void Feed(std::span<const unsigned char> bytes);
  // The input has ended: a report begun and not finished was typing.
  void Finish();

  const std::vector<CursorPosition>& Reports() const { return reports_; }
  std::string& Typed() { return typed_; }

 private:
  void Take(unsigned char c);
  void GiveUpHeld();

  // Where the scanner stands in a report: after ESC, after ESC "[", in the
  // row, in the column.
  enum class State : unsigned char { kData, kEsc, kCsi, kRow, kColumn };
  State state_ = State::kData;
  std::string held_;  // the bytes of the report being read
  int row_ = 0;
  int column_ = 0;
  std::vector<CursorPosition> reports_;
  std::string typed_;
};

enum class CharsetProbeAnswer : unsigned char { kUtf8, kNotUtf8, kNoAnswer };

struct CharsetProbeResult {
  CharsetProbeAnswer answer = CharsetProbeAnswer::kNoAnswer;
  std::string typed;  // the caller's bytes that were not reports, in order
};

// Runs the probe on `line` (the raw line: its bytes are not translated).
CharsetProbeResult ProbeCallerCharset(CallerDevice& line, std::int32_t timeout_ms = kCharsetProbeTimeout_ms);

// Probes `line` and returns it spoken to in the character set found, the
// bytes typed meanwhile read first. nullptr stays nullptr.
std::unique_ptr<CallerDevice> AutoCharsetCaller(std::unique_ptr<CallerDevice> line,
                                                std::int32_t timeout_ms = kCharsetProbeTimeout_ms);

}  // namespace qv::platform
