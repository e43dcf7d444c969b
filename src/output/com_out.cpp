/*
 * Passes the pending output bytes through the RIP filter and hands what is left to the serial hook
 * and, when switched on, the echo file. Variable expansion and line feeds flush first, so bytes
 * already queued go out before a hook runs.
 */
#include "output/com_out.h"

#include <string_view>

#include "output/local_view.h"

namespace qv {

void ComOut() {
  OutputState& o = Out();
  TComOutBuffer& b = o.Stream.ComOutBuffer;
  if (b.ComOutBufLen == 0) return;
  TComOutPieces& pieces = o.Stream.ComOutPieces;
  // The filter works on the buffer in place and returns the new length, which may be 0; then
  // nothing is sent or captured.
  b.ComOutBufLen = static_cast<std::uint8_t>(
      o.Rip.RipFilterPieces(b.ComOutBuf, b.ComOutBufLen, pieces.piece.data(), pieces.count));
  pieces.count = 0;
  const std::size_t n = b.ComOutBufLen;
  if (n > 0) {
    if (o.Hooks.SerialOutputProc) {
      o.Hooks.SerialOutputProc(std::string_view(reinterpret_cast<const char*>(b.ComOutBuf), n));
    }
    if (o.Stream.UseEchoFile && o.Stream.Output.EchoFile) {
      EchoFileRec& echo = *o.Stream.Output.EchoFile;
      echo.Append(b.ComOutBuf, n);
      // Inside a flush of the stream the capture is written once at its end.
      if (o.Stream.SerialDepth == 0) echo.Flush();
    }
  }
  b.ComOutBufLen = 0;
}

void ComOutClear() {
  OutputStream& s = Out().Stream;
  s.ComOutBuffer.ComOutBufLen = 0;
  s.ComOutPieces.count = 0;
}

void SendAnsiColor(std::uint8_t old_attr, std::uint8_t new_attr) { AppendAnsiColor(Out(), new_attr); }

std::string GetAtCode(std::uint16_t n) {
  OutputState& o = Out();
  // The hook is called with true and may act, so earlier text must leave first.
  ComOut();
  if (!o.Hooks.GetAtCodeProc) return {};
  std::string s = o.Hooks.GetAtCodeProc(n, true);
  if (s.size() > 80) s.resize(80);
  return s;
}

void PostLineFeed() {
  OutputState& o = Out();
  ComOut();
  // Counting from 0, ten line feeds only raise the counter and the eleventh updates the screen.
  if (++o.Mirror.hack > 10) {
    UpdateScreen();
    o.Mirror.hack = 0;
  }
  if (o.Hooks.PostLineFeedProc) o.Hooks.PostLineFeedProc();
}

std::uint8_t GetColor() { return Out().Mirror.c; }

}  // namespace qv
