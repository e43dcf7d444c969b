// The process's surroundings: environment variables, the program's own file
// and running a command through the shell.
//
// Every read of the environment goes through the current Environment so that
// tests give the program any variables without touching the real ones. The
// BBS sets its variables in upper case, as DOS stores them; a name is looked
// up as written and then upper-cased.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace qv::platform {

class Environment {
 public:
  virtual ~Environment() = default;
  // The value of `name`; empty when it is not set.
  virtual std::string Get(std::string_view name) = 0;
};

// An environment held in a map, for tests.
class FakeEnvironment : public Environment {
 public:
  FakeEnvironment() = default;
  FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> vars) : vars_(vars) {}

  std::string Get(std::string_view name) override;
  void Set(const std::string& name, const std::string& value) { vars_[name] = value; }
  void Unset(const std::string& name) { vars_.erase(name); }

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

// The environment in force (the process's own unless a test installed another).
Environment& CurrentEnvironment();
// Installs `env` (nullptr restores the real one); returns the previous one.
Environment* SetEnvironment(Environment* env);
Environment& RealEnvironment();

class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(Environment& env) : previous_(SetEnvironment(&env)) {}
  ~ScopedEnvironment() { SetEnvironment(previous_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  Environment* previous_;
};

// The value of an environment variable, empty when absent.
std::string GetEnvironmentString(std::string_view name);

// Sets a variable of this process's own environment (seen by the real
// environment and by everything this process starts); false when refused.
bool SetProcessEnvironment(std::string_view name, std::string_view value);

// Writes the program's own text (a message for whoever started it) to the
// standard output, or to the standard error when the standard output is the
// caller's line (caller_device.h). Waits at most a second for a stream that
// takes nothing; never fails.
void WriteProgramText(std::string_view text);
// Writes text to the standard error, with the same patience; never fails.
void WriteStandardError(std::string_view text);
// Whether standard error is a terminal (where a progress line may be drawn).
bool StandardErrorIsTerminal();

// The native path of the running program's file; empty when unknown.
std::string ProgramPath();
// The program's name as a user types it: its file's name without directory
// or extension; empty when unknown.
std::string ProgramName();

// The outcome of running a command.
struct ShellResult {
  bool started = false;  // false: the shell could not be started at all
  // The command's exit code (128 + signal number when a signal ended it); 0
  // for a command left running in the background; -1 when not started.
  int exit_status = -1;
};

// Runs `command` with /bin/sh -c. With `wait` the call returns when the
// command ends; without, the command is left running on its own (it is not
// this process's child afterwards, so it never lingers as a zombie). The
// command inherits the process's environment and standard streams.
ShellResult RunShellCommand(std::string_view command, bool wait);

}  // namespace qv::platform
