#include "platform/caller_settings.h"

#include "platform/process.h"
#include "platform/strings.h"

namespace qv::platform {

bool ReadCallerCharset(std::optional<CallerCharset>& charset, std::string& valid) {
  valid = "utf8, cp437, auto";
  const std::string value = StUpcase(GetEnvironmentString(kCallerCharsetVariable));
  if (value.empty()) {
    charset.reset();
  } else if (value == "CP437") {
    charset = CallerCharset::kCp437;
  } else if (value == "UTF8" || value == "UTF-8") {
    charset = CallerCharset::kUtf8;
  } else if (value == "AUTO") {
    charset = CallerCharset::kAuto;
  } else {
    return false;
  }
  return true;
}

CallerCharset DefaultCallerCharset(bool telnet_line) {
  return telnet_line ? CallerCharset::kAuto : CallerCharset::kCp437;
}

bool ReadPageLengthSource(PageLengthSource& source, std::string& valid) {
  valid = "record, terminal";
  const std::string value = StUpcase(GetEnvironmentString(kPageLengthVariable));
  if (value.empty() || value == "RECORD") {
    source = PageLengthSource::kRecord;
  } else if (value == "TERMINAL") {
    source = PageLengthSource::kTerminal;
  } else {
    return false;
  }
  return true;
}

}  // namespace qv::platform
