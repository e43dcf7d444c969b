// A progress line for work that may take a while, on a terminal only: it
// appears once the work has run longer than a delay (a second), is redrawn
// at most ten times a second, and is erased when the work ends, so that a
// quick run prints nothing extra and what follows starts on a clean line.
// Off a terminal (a pipe, a log) it never writes anything.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace qv::tool {

class ProgressLine {
 public:
  using NowMs = std::function<std::int64_t()>;
  ProgressLine(std::ostream& out, bool terminal, NowMs now_ms, std::int64_t delay_ms = 1000);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `what` is at `done` of `total` (total 0: no fraction known).
  void Update(std::string_view what, std::uint64_t done, std::uint64_t total);
  // Erases the line when it was drawn.
  void Finish();
  bool Shown() const { return shown_; }

 private:
  std::ostream& out_;
  bool terminal_;
  NowMs now_ms_;
  std::int64_t start_ms_, delay_ms_;
  std::int64_t last_draw_ms_ = 0;
  bool shown_ = false;
};

}  // namespace qv::tool
