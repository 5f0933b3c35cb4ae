#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace kestal::test {

// Asks `done` every 50 ms until it holds or `limit` has passed; the last answer decides.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

}  // namespace kestal::test
