#pragma once
#include <cstddef>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

namespace kestal::test {

// Threads held until the test runs them, for the core's classes that start their own through a
// thread start they are given; a start can be made to fail as std::thread's does.
struct HeldThreads {
  std::function<void(std::function<void()>)> start() {
    return [this](std::function<void()> work) {
      if (refuse > 0) {
        --refuse;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      threads.push_back(std::move(work));
    };
  }
  // Runs the k-th thread started; it stays in the list.
  void run(std::size_t k) {
    auto thread = std::move(threads.at(k));
    thread();
  }
  // Runs every thread, oldest first, and those they start, until none is left.
  void run_all() {
    while (!threads.empty()) {
      auto thread = std::move(threads.front());
      threads.erase(threads.begin());
      thread();
    }
  }
  int refuse = 0;
  std::vector<std::function<void()>> threads;
};

}  // namespace kestal::test
