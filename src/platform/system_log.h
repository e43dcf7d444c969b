// The system journal, through syslog(3): a copy of the activity log and
// ERROR.LOG lines for sysops who watch their machines' logs there (QVSYSLOG).
//
// QVSYSLOG names the facility: "1" (or "user") for the user facility,
// "daemon", or "local0" .. "local7"; unset, nothing goes to the journal.
// The real log opens the connection on its first line (ident "fennick",
// with the process id); a memory log keeps the lines for tests.
//
// Must never: block the door on the journal, or stand in for the BBS's own
// files (these are always written; the journal only gets a copy).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

inline constexpr std::string_view kSystemLogVariable = "QVSYSLOG";

enum class SystemLogLevel { kInfo, kError };  // LOG_INFO, LOG_ERR

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void Write(SystemLogLevel level, std::string_view line) = 0;
};

// The words QVSYSLOG takes, in the order a refusal lists them.
std::span<const std::string_view> SystemLogFacilityNames();

// The journal QVSYSLOG asks for; null when it is unset or names no facility.
std::unique_ptr<SystemLog> OpenSystemLogFromEnvironment();

// The lines a test's code wrote, in order.
class MemorySystemLog final : public SystemLog {
 public:
  struct Line {
    SystemLogLevel level;
    std::string text;
    bool operator==(const Line&) const = default;
  };
  void Write(SystemLogLevel level, std::string_view line) override {
    lines.push_back({level, std::string(line)});
  }
  std::vector<Line> lines;
};

}  // namespace qv::platform
