#include "output/com_out.h"

#include <string_view>

#include "output/local_view.h"

namespace qv {

void ComOut() {
  OutputState& o = Out();
  TComOutBuffer& b = o.ComOutBuffer;
  if (b.ComOutBufLen == 0) return;
  b.ComOutBufLen = static_cast<std::uint8_t>(o.Rip.RipProcessor(b.ComOutBuf, b.ComOutBufLen));
  const std::size_t n = b.ComOutBufLen;
  if (n > 0) {
    if (o.Hooks.SerialOutputProc) {
      o.Hooks.SerialOutputProc(std::string_view(reinterpret_cast<const char*>(b.ComOutBuf), n));
    }
    if (o.UseEchoFile && o.Output.EchoFile) {
      EchoFileRec& echo = *o.Output.EchoFile;
      echo.Append(b.ComOutBuf, n);
      // Inside a flush of the stream the capture is written once at its end.
      if (o.SerialDepth == 0) echo.Flush();
    }
  }
  b.ComOutBufLen = 0;
}

void ComOutClear() { Out().ComOutBuffer.ComOutBufLen = 0; }

void SendAnsiColor(std::uint8_t old_attr, std::uint8_t new_attr) { AppendAnsiColor(Out(), new_attr); }

std::string GetAtCode(std::uint16_t n) {
  OutputState& o = Out();
  ComOut();
  if (!o.Hooks.GetAtCodeProc) return {};
  std::string s = o.Hooks.GetAtCodeProc(n, true);
  if (s.size() > 80) s.resize(80);
  return s;
}

void PostLineFeed() {
  OutputState& o = Out();
  ComOut();
  if (++o.hack > 10) {
    UpdateScreen();
    o.hack = 0;
  }
  if (o.Hooks.PostLineFeedProc) o.Hooks.PostLineFeedProc();
}

std::uint8_t GetColor() { return Out().c; }

}  // namespace qv
