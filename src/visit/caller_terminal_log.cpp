#include "visit/caller_terminal_log.h"

#include "comm/caller_ops.h"
#include "logs/qvlog.h"

namespace qv {

std::string CallerCharsetLogText(const platform::CallerTerminal& t) {
  const std::string charset = t.utf8 ? "UTF-8" : "CP437";
  if (!t.charset_probed) return t.utf8 ? "Caller's charset: " + charset + " (QVCHARSET)" : std::string();
  return "Caller's charset: " + charset +
         (t.probe_answered ? " (the terminal's answer to the probe)" : " (no answer to the probe)");
}

std::string CallerTerminalLogText(const platform::CallerTerminal& t) {
  std::string facts = t.type;
  if (t.columns > 0 || t.rows > 0) {
    if (!facts.empty()) facts += ", ";
    facts += std::to_string(t.columns) + "x" + std::to_string(t.rows);
  }
  return facts.empty() ? std::string() : "Caller's terminal: " + facts;
}

void LogCallerCharset() {
  if (const std::string text = CallerCharsetLogText(CallerTerminalFacts()); !text.empty())
    WriteActOnline(text);
}

void LogCallerTerminal() {
  if (const std::string text = CallerTerminalLogText(CallerTerminalFacts()); !text.empty())
    WriteActOnline(text);
}

}  // namespace qv
