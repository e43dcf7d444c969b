// Polls a condition of the running programs until it holds or a deadline
// passes (the end-to-end tests watch files and screens other processes
// change).
#pragma once

#include <chrono>
#include <thread>

namespace qv::test {

template <class F>
bool Eventually(F done, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace qv::test
