// An ErrorReporter for tests: records every report and ends fatal ones with
// TerminateProgram(1), so a test can catch qv::ExitRequest and check both the
// exit code and exactly what was reported.
#pragma once

#include <string>
#include <vector>

#include "support/errprocs.h"
#include "support/program_exit.h"

namespace qv::test {

class RecordingReporter : public ErrorReporter {
 public:
  struct Report {
    std::string kind;  // "note", "fatal", "logfatal", "halt", "haltnode"
    std::string text;
    int code = 0;
  };

  RecordingReporter() : previous_(SetErrorReporter(this)) {}
  ~RecordingReporter() override { SetErrorReporter(previous_); }

  void NoteError(std::string_view m) override { reports.push_back({"note", std::string(m), 0}); }
  [[noreturn]] void FatalError(std::string_view t) override { End({"fatal", std::string(t), 0}); }
  [[noreturn]] void LogFatalError(std::string_view t, int v) override { End({"logfatal", std::string(t), v}); }
  [[noreturn]] void HaltWithError(std::string_view a, std::string_view b) override {
    End({"halt", std::string(a) + "|" + std::string(b), 0});
  }
  [[noreturn]] void HaltNode(std::string_view a, std::string_view b) override {
    End({"haltnode", std::string(a) + "|" + std::string(b), 0});
  }

  std::vector<Report> reports;

 private:
  [[noreturn]] void End(Report r) {
    reports.push_back(std::move(r));
    TerminateProgram(1);
  }
  ErrorReporter* previous_;
};

}  // namespace qv::test
