// An ErrorReporter for tests: records every report and ends fatal ones with
// TerminateProgram(1), so a test can catch qv::ExitRequest and check both the
// exit code and exactly what was reported.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/errprocs.h"
#include "support/program_exit.h"

namespace qv::test {

class RecordingReporter : public ErrorReporter {
 public:
  struct Report {
    std::string kind;  // "note", "fatal", "logfatal", "halt", "haltnode", "refusal"
    std::string text;
    int code = 0;
    std::string os_detail;  // FatalOsError's and LogFatalOsError's "PATH: reason"
  };

  RecordingReporter() : previous_(SetErrorReporter(this)) {}
  ~RecordingReporter() override { SetErrorReporter(previous_); }

  void NoteError(std::string_view m) override { reports.push_back({"note", std::string(m), 0, {}}); }
  void NoteRefusal(std::string_view r) override { reports.push_back({"refusal", std::string(r), 0, {}}); }
  [[noreturn]] void FatalError(std::string_view t) override { End({"fatal", std::string(t), 0, {}}); }
  [[noreturn]] void FatalOsError(std::string_view t, std::string_view d) override {
    End({"fatal", std::string(t), 0, std::string(d)});
  }
  [[noreturn]] void LogFatalError(std::string_view t, int v) override {
    End({"logfatal", std::string(t), v, {}});
  }
  [[noreturn]] void LogFatalOsError(std::string_view t, int v, std::string_view d) override {
    End({"logfatal", std::string(t), v, std::string(d)});
  }
  [[noreturn]] void HaltWithError(std::string_view a, std::string_view b) override {
    End({"halt", std::string(a) + "|" + std::string(b), 0, {}});
  }
  [[noreturn]] void HaltNode(std::string_view a, std::string_view b) override {
    End({"haltnode", std::string(a) + "|" + std::string(b), 0, {}});
  }

  std::vector<Report> reports;

  // Runs f, which must end the program with exit code 1, and returns the
  // last report (empty when there was none). With expected_reports, that
  // many reports must have been made in all.
  Report ExpectFatal(const std::function<void()>& f, std::optional<std::size_t> expected_reports = std::nullopt) {
    try {
      f();
    } catch (const ExitRequest& e) {
      EXPECT_EQ(e.code, 1);
      if (expected_reports) {
        EXPECT_EQ(reports.size(), *expected_reports);
      }
      return reports.empty() ? Report{} : reports.back();
    }
    ADD_FAILURE() << "the program did not end";
    return {};
  }

 private:
  [[noreturn]] void End(Report r) {
    reports.push_back(std::move(r));
    TerminateProgram(1);
  }
  ErrorReporter* previous_;
};

}  // namespace qv::test
