/*
 * Redraws one terminal line in place: Update passes the terminal, delay and redraw-interval checks
 * in turn before drawing, and `shown_` tells Finish whether there is a line to erase, so the
 * destructor may call it again.
 */
#include "progress_line.h"

#include <ostream>

namespace qv::tool {
namespace {

constexpr std::int64_t kRedrawMs = 100;
constexpr const char* kEraseLine = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool terminal, NowMs now_ms, std::int64_t delay_ms)
    : out_(out), terminal_(terminal), now_ms_(std::move(now_ms)), start_ms_(now_ms_()), delay_ms_(delay_ms) {}

void ProgressLine::Update(std::string_view what, std::uint64_t done, std::uint64_t total) {
  if (!terminal_) return;
  const std::int64_t now = now_ms_();
  if (now - start_ms_ < delay_ms_) return;
  // The final step skips the redraw interval but not the delay, so 100% appears even 20 ms after
  // the previous drawing.
  const bool last = total > 0 && done >= total;
  if (shown_ && now - last_draw_ms_ < kRedrawMs && !last) return;
  out_ << kEraseLine << what;
  if (total > 0) out_ << " " << (done * 100 / total) << "% (" << done << " of " << total << ")";
  out_.flush();
  shown_ = true;
  last_draw_ms_ = now;
}

void ProgressLine::Finish() {
  if (!shown_) return;
  out_ << kEraseLine;
  out_.flush();
  shown_ = false;
}

}  // namespace qv::tool
