/*
 * Each constructor saves the current setting before changing it and the destructor puts it back,
 * so nested objects unwind in reverse order.
 */
#include "testsupport/scoped_env.h"

#include <cstdlib>
#include <filesystem>

namespace qv::test {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Stays empty for an unset variable, which tells the destructor to unset it again.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedCwd::ScopedCwd(const std::string& native_dir) : saved_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(native_dir);
}

ScopedCwd::~ScopedCwd() {
  // With an error_code, a failed change cannot throw from the destructor.
  std::error_code ec;
  std::filesystem::current_path(saved_, ec);
}

}  // namespace qv::test
