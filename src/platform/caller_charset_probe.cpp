#include "platform/caller_charset_probe.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/caller_forwarding.h"
#include "platform/caller_utf8.h"
#include "platform/clock.h"

namespace qv::platform {
namespace {

constexpr unsigned char kEsc = 0x1B;
// A row or column of more than four digits is no report of a real screen:
// a value this large takes no further digit.
constexpr int kMaxReportValue = 1000;

constexpr std::string_view kCursorRequest = "\x1b[6n";
// U+00E9 as UTF-8; as two code page 437 characters or two Latin-1 ones it is
// still two printable columns (no C1 control a terminal might skip).
constexpr std::string_view kTestCharacter = "\xc3\xa9";
// What a terminal that shows the probe as text draws: "[6n" twice and the
// two bytes of the test character (ESC shows as nothing).
constexpr std::size_t kDrawnColumns = 8;
// Between two tries to write a probe the line had no room for.
constexpr std::int32_t kWriteRetry_ms = 20;

}  // namespace

void CursorReportScanner::Feed(std::span<const unsigned char> bytes) {
  for (const unsigned char c : bytes) Take(c);
}

void CursorReportScanner::Finish() { GiveUpHeld(); }

void CursorReportScanner::GiveUpHeld() {
  typed_ += held_;
  held_.clear();
  state_ = State::kData;
}

void CursorReportScanner::Take(unsigned char c) {
  const auto digit = [&](int& value) {
    if (value >= kMaxReportValue) return false;
    value = value * 10 + (c - '0');
    return true;
  };
  const bool is_digit = c >= '0' && c <= '9';
  switch (state_) {
    case State::kData:
      if (c == kEsc) {
        held_.push_back(static_cast<char>(c));
        state_ = State::kEsc;
      } else {
        typed_.push_back(static_cast<char>(c));
      }
      return;
    case State::kEsc:
      if (c == '[') {
        held_.push_back(static_cast<char>(c));
        row_ = column_ = 0;
        state_ = State::kCsi;
        return;
      }
      break;
    case State::kCsi:
      if (is_digit && digit(row_)) {
        held_.push_back(static_cast<char>(c));
        state_ = State::kRow;
        return;
      }
      break;
    case State::kRow:
      if (is_digit && digit(row_)) {
        held_.push_back(static_cast<char>(c));
        return;
      }
      if (c == ';') {
        held_.push_back(static_cast<char>(c));
        state_ = State::kColumn;
        return;
      }
      break;
    case State::kColumn:
      if (is_digit && digit(column_)) {
        held_.push_back(static_cast<char>(c));
        return;
      }
      if (c == 'R' && held_.back() != ';') {
        reports_.push_back({row_, column_});
        held_.clear();
        state_ = State::kData;
        return;
      }
      break;
  }
  // Not a report after all: what was held is the caller's, and this byte is
  // looked at afresh (it may start a report of its own).
  GiveUpHeld();
  Take(c);
}

namespace {

// Writes all of `bytes` by the deadline; false when the line had no room
// for them in time or went.
bool WriteBy(CallerDevice& line, std::string_view bytes, std::int64_t deadline_ms) {
  Clock& clock = CurrentClock();
  while (!bytes.empty()) {
    const std::size_t n =
        line.Write(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    bytes.remove_prefix(n);
    if (bytes.empty()) break;
    if (n == 0) {
      if (!line.Carrier() || clock.MonotonicMs() >= deadline_ms) return false;
      clock.SleepMs(kWriteRetry_ms);
    }
  }
  return true;
}

CharsetProbeAnswer Verdict(const std::vector<CursorPosition>& reports) {
  if (reports.size() < 2) return CharsetProbeAnswer::kNoAnswer;
  const CursorPosition& before = reports[0];
  const CursorPosition& after = reports[1];
  const bool one_column = after.row == before.row && after.column == before.column + 1;
  return one_column ? CharsetProbeAnswer::kUtf8 : CharsetProbeAnswer::kNotUtf8;
}

// The bytes that wipe what the probe drew.
std::string Eraser(const std::vector<CursorPosition>& reports) {
  if (!reports.empty()) {
    return "\x1b[" + std::to_string(reports[0].row) + ";" + std::to_string(reports[0].column) + "H\x1b[K";
  }
  return std::string(kDrawnColumns, '\b') + std::string(kDrawnColumns, ' ') +
         std::string(kDrawnColumns, '\b');
}

// The line after the probe: the caller's typing read first, then the line.
class TypedAheadCaller final : public ForwardingCallerDevice {
 public:
  TypedAheadCaller(std::unique_ptr<CallerDevice> line, std::string typed, bool answered)
      : ForwardingCallerDevice(std::move(line)), ahead_(std::move(typed)), answered_(answered) {}

  std::size_t Read(std::span<unsigned char> buf) override {
    const std::size_t n = std::min(buf.size(), ahead_.size());
    std::copy_n(ahead_.begin(), n, buf.begin());
    ahead_.erase(0, n);
    return n + (n < buf.size() ? line().Read(buf.subspan(n)) : 0);
  }
  void FlushInput() override {
    ahead_.clear();
    line().FlushInput();
  }
  WaitSource ReadWaitSource() override {
    WaitSource inner = line().ReadWaitSource();
    std::function<bool()> inner_ready = std::move(inner.ready);
    inner.ready = [this, inner_ready] { return !ahead_.empty() || (inner_ready && inner_ready()); };
    return inner;
  }
  CallerTerminal Terminal() override {
    CallerTerminal t = line().Terminal();
    t.charset_probed = true;
    t.probe_answered = answered_;
    return t;
  }

 private:
  std::string ahead_;
  bool answered_;
};

}  // namespace

CharsetProbeResult ProbeCallerCharset(CallerDevice& line, std::int32_t timeout_ms) {
  Clock& clock = CurrentClock();
  const std::int64_t deadline_ms = clock.MonotonicMs() + timeout_ms;
  CursorReportScanner scanner;
  std::string probe;
  probe.append(kCursorRequest).append(kTestCharacter).append(kCursorRequest);
  if (WriteBy(line, probe, deadline_ms)) {
    std::array<unsigned char, 256> buf;
    while (scanner.Reports().size() < 2 && line.Carrier()) {
      const std::size_t n = line.Read(buf);
      if (n > 0) {
        scanner.Feed(std::span(buf.data(), n));
        continue;
      }
      const std::int64_t left_ms = deadline_ms - clock.MonotonicMs();
      if (left_ms <= 0) break;
      // After the wait the loop reads once more: what arrived as the
      // deadline passed still counts.
      const WaitSource source = line.ReadWaitSource();
      clock.WaitReadable(std::span(&source, 1), static_cast<std::int32_t>(left_ms));
    }
    if (line.Carrier()) WriteBy(line, Eraser(scanner.Reports()), clock.MonotonicMs() + timeout_ms);
  }
  scanner.Finish();
  return CharsetProbeResult{Verdict(scanner.Reports()), std::move(scanner.Typed())};
}

std::unique_ptr<CallerDevice> AutoCharsetCaller(std::unique_ptr<CallerDevice> line, std::int32_t timeout_ms) {
  if (!line) return nullptr;
  CharsetProbeResult result = ProbeCallerCharset(*line, timeout_ms);
  auto probed = std::make_unique<TypedAheadCaller>(std::move(line), std::move(result.typed),
                                                   result.answer != CharsetProbeAnswer::kNoAnswer);
  if (result.answer == CharsetProbeAnswer::kUtf8) return Utf8CallerDevice(std::move(probed));
  return probed;
}

}  // namespace qv::platform
