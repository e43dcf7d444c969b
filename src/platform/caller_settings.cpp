/*
 * Matches environment text against word tables that also supply the list for a refusal, then maps
 * the matched word to an enum; an empty value is accepted and leads to a default.
 */
#include "platform/caller_settings.h"

#include "platform/env_choices.h"
#include "platform/process.h"

namespace qv::platform {
namespace {

// The words each setting takes, in the order a refusal lists them.
constexpr std::string_view kCharsetWords[] = {"utf8", "cp437", "auto"};
constexpr std::string_view kCharsetOtherSpelling[] = {"utf-8"};  // taken, not listed
constexpr std::string_view kPageLengthWords[] = {"record", "terminal"};

}  // namespace

bool ReadCallerCharset(std::optional<CallerCharset>& charset, std::string& valid) {
  valid = ChoiceList(kCharsetWords);
  const std::string value = GetEnvironmentString(kCallerCharsetVariable);
  if (value.empty()) {
    // Left empty instead of filled in, because the default depends on the kind of line, which is
    // not known here.
    charset.reset();
    return true;
  }
  if (MatchChoice(value, kCharsetOtherSpelling)) {
    charset = CallerCharset::kUtf8;
    return true;
  }
  const auto word = MatchChoice(value, kCharsetWords);
  if (!word) return false;
  // The last arm takes whatever word remains, so a word added to kCharsetWords without its own arm
  // would become kAuto.
  charset = *word == "utf8"    ? CallerCharset::kUtf8
            : *word == "cp437" ? CallerCharset::kCp437
                               : CallerCharset::kAuto;
  return true;
}

CallerCharset DefaultCallerCharset(bool telnet_line) {
  return telnet_line ? CallerCharset::kAuto : CallerCharset::kCp437;
}

bool ReadPageLengthSource(PageLengthSource& source, std::string& valid) {
  valid = ChoiceList(kPageLengthWords);
  const std::string value = GetEnvironmentString(kPageLengthVariable);
  // Set before matching, so a refused value still leaves kRecord; ReadCallerCharset leaves its
  // output untouched then.
  source = PageLengthSource::kRecord;
  if (value.empty()) return true;
  const auto word = MatchChoice(value, kPageLengthWords);
  if (!word) return false;
  if (*word == "terminal") source = PageLengthSource::kTerminal;
  return true;
}

}  // namespace qv::platform
