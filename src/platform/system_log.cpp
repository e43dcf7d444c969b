/*
 * Matches the environment's choice against a list of facility words, then looks the word up in a
 * second table for its syslog value. The caller gets a log that owns that value, or null when the
 * variable is empty or matches nothing. The syslog connection belongs to the process, so a log
 * closes it only if its own first write opened it.
 */
#include "platform/system_log.h"

#include <syslog.h>

#include "platform/env_choices.h"
#include "platform/process.h"

namespace qv::platform {

namespace {

struct Facility {
  std::string_view name;
  int value;
};

constexpr Facility kFacilities[] = {
    {"1", LOG_USER},        {"user", LOG_USER},     {"daemon", LOG_DAEMON}, {"local0", LOG_LOCAL0},
    {"local1", LOG_LOCAL1}, {"local2", LOG_LOCAL2}, {"local3", LOG_LOCAL3}, {"local4", LOG_LOCAL4},
    {"local5", LOG_LOCAL5}, {"local6", LOG_LOCAL6}, {"local7", LOG_LOCAL7},
};

// Must hold the same words as kFacilities: the assertion compares only the counts, and a word
// without a row there ends in the last null return.
constexpr std::string_view kFacilityNames[] = {"1",      "user",   "daemon", "local0", "local1", "local2",
                                               "local3", "local4", "local5", "local6", "local7"};
static_assert(std::size(kFacilityNames) == std::size(kFacilities));

class RealSystemLog final : public SystemLog {
 public:
  explicit RealSystemLog(int facility) : facility_(facility) {}
  ~RealSystemLog() override {
    if (open_) ::closelog();
  }
  RealSystemLog(const RealSystemLog&) = delete;
  RealSystemLog& operator=(const RealSystemLog&) = delete;

  void Write(SystemLogLevel level, std::string_view line) override {
    if (!open_) {
      // LOG_NDELAY off: the socket is opened by the first syslog call.
      ::openlog("fennick", LOG_PID, facility_);
      open_ = true;
    }
    const int priority = level == SystemLogLevel::kError ? LOG_ERR : LOG_INFO;
    // %s needs a terminating NUL, which a string_view does not promise, hence the copy.
    const std::string text(line);
    ::syslog(priority, "%s", text.c_str());
  }

 private:
  int facility_;
  bool open_ = false;
};

}  // namespace

std::span<const std::string_view> SystemLogFacilityNames() { return kFacilityNames; }

std::unique_ptr<SystemLog> OpenSystemLogFromEnvironment() {
  const std::string value = GetEnvironmentString(kSystemLogVariable);
  if (value.empty()) return nullptr;
  const auto word = MatchChoice(value, kFacilityNames);
  if (!word) return nullptr;
  for (const Facility& f : kFacilities) {
    if (f.name == *word) return std::make_unique<RealSystemLog>(f.value);
  }
  return nullptr;
}

}  // namespace qv::platform
