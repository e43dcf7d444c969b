// The screen writer on arbitrary caller output, with colour codes and
// @-variables. The first byte chooses what colour codes do (shown, stripped,
// passed through), the next two where to split the rest; @-variables expand
// to text of their own with colour codes and escapes in it. The checks:
//   - after every write the mirror's cursor is on the 80x50 screen, the RIP
//     filter's window is sane, the caller-bound buffer has been sent, and no
//     hot-region marker has reached the caller;
//   - text without "@" (colour codes and variables are looked for within one
//     write only) gives the caller the same bytes and leaves the same mirror
//     written whole, split at the chosen point, and one byte at a time;
//   - the only way out of a write is the documented one: a single write
//     statement of 1024 bytes or more ends the program with code 123 (then
//     there is nothing to compare).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/com_out.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/rip_filter.h"
#include "output/screen_writer.h"
#include "support/program_exit.h"

namespace {

using qv::Out;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Seen {
  std::string caller;
  std::string screen;  // every cell's character and attribute, then the cursor
  bool ended = false;  // a write too long for one statement ended the program
  bool operator==(const Seen&) const = default;
};

void CheckInvariants(const std::string& caller) {
  Check(Out().Mirror.x >= 0 && Out().Mirror.x < 80);
  Check(Out().Mirror.y >= 0 && Out().Mirror.y < 50);
  const qv::RipFilter& rip = Out().Rip;
  Check(rip.RipX >= 1 && rip.RipY >= 1 && rip.RipWidth >= 1 && rip.RipHeight >= 1);
  Check(rip.ActiveRipRegions >= 0 && rip.ActiveRipRegions <= 64);
  Check(Out().Stream.ComOutBuffer.ComOutBufLen == 0);
  for (unsigned char c : caller) Check(!qv::IsRipMarker(c));
}

Seen Run(qv::TAtColorAction action, const std::vector<std::string>& writes) {
  qv::OutputState& o = Out();
  o.Reset();
  std::string caller;
  o.Hooks.LocalBellProc = nullptr;
  o.Hooks.SerialOutputProc = [&caller](std::string_view s) { caller += s; };
  o.Hooks.GetAtCodeProc = [](std::uint16_t n, bool) -> std::string {
    switch (n % 4) {
      case 0:
        return "";
      case 1:
        return "Joe @0C@Red@USER@";
      case 2:
        return "\x1b[2J\x1b[H" + std::string(n % 90, 'a') + "\r\n";
      default:
        return std::string("\x1b[") + std::to_string(n % 60) + ";" + std::to_string(n % 100) + "H\x12" +
               "hot\x12" + "!|1K0,0,10,10:x|#|#|#\r";
    }
  };
  o.Mirror.History.Scrollback = qv::TRamScrollback::Init(20 * 160);
  o.Stream.AtColorAction = action;
  qv::AssignSerial(o.Stream.Output);
  qv::SetTextBuf(o.Stream.Output, o.Stream.OBuf.data(), o.Stream.OBuf.size());
  qv::OpenText(o.Stream.Output, qv::fmOutput);
  o.Mirror.VirtualScreen.BlankAll(7);
  for (const std::string& w : writes) {
    try {
      qv::Write(o.Stream.Output, w);
    } catch (const qv::ExitRequest& e) {
      Check(e.code == qv::kExitOutputTooLong);
      o.Reset();
      return Seen{{}, {}, true};
    }
    CheckInvariants(caller);
  }
  Seen seen{caller, {}};
  for (int r = 0; r < 50; ++r) {
    for (const qv::TScreenCell& cell : o.Mirror.VirtualScreen.Row(r).Cells) {
      seen.screen += static_cast<char>(cell.Ch);
      seen.screen += static_cast<char>(cell.Attr);
    }
  }
  seen.screen += std::to_string(o.Mirror.x) + "," + std::to_string(o.Mirror.y);
  o.Reset();
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto action = static_cast<qv::TAtColorAction>(data[0] % 3);
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t cut = (std::size_t{data[1]} << 8 | data[2]) % (text.size() + 1);

  const Seen whole = Run(action, {text});
  if (whole.ended || text.find('@') != std::string::npos) {
    Run(action, {text.substr(0, cut), text.substr(cut)});
    return 0;
  }
  Check(Run(action, {text.substr(0, cut), text.substr(cut)}) == whole);
  if (text.size() <= 512) {
    std::vector<std::string> bytes;
    for (char c : text) bytes.emplace_back(1, c);
    Check(Run(action, bytes) == whole);
  }
  return 0;
}
