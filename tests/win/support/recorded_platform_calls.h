// The platform calls (sys/platform_calls.h) a test's code made while a RecordedPlatformCalls
// lives: the calls whose effect Wine does not show, seen as Windows was asked to make them.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sys/platform_calls.h"

namespace kestal::test {

class RecordedPlatformCalls {
 public:
  RecordedPlatformCalls() {
    {
      const std::lock_guard lock(shared().mutex);
      shared().lines.clear();
      shared().observer = nullptr;
    }
    win::platform::set_call_sink(&take);
  }
  ~RecordedPlatformCalls() { win::platform::set_call_sink(nullptr); }
  RecordedPlatformCalls(const RecordedPlatformCalls&) = delete;
  RecordedPlatformCalls& operator=(const RecordedPlatformCalls&) = delete;

  // The lines so far that begin with `call` ("AllowSetForegroundWindow", ...), in order.
  std::vector<std::string> of(std::string_view call) const {
    const std::lock_guard lock(shared().mutex);
    std::vector<std::string> found;
    for (const auto& line : shared().lines) {
      if (line.rfind(call, 0) == 0) found.push_back(line);
    }
    return found;
  }
  std::vector<std::string> all() const {
    const std::lock_guard lock(shared().mutex);
    return shared().lines;
  }
  // Runs on the calling thread as each call is written down, before it is made: a test looks
  // there at what had happened by then.
  void before_each(std::function<void(const std::string& line)> observer) {
    const std::lock_guard lock(shared().mutex);
    shared().observer = std::move(observer);
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> observer;
  };
  static Shared& shared() {
    static Shared state;
    return state;
  }
  static void take(const std::string& line) {
    std::function<void(const std::string&)> observer;
    {
      const std::lock_guard lock(shared().mutex);
      shared().lines.push_back(line);
      observer = shared().observer;
    }
    if (observer) observer(line);
  }
};

}  // namespace kestal::test
