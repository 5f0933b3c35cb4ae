#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kestal {

// Work done in the order given on a thread of its own, for what may wait on the disk while the
// loop thread, which the keyboard hook waits for on every key, must not. A thread starts when
// work arrives and ends when none is left, so a run that hands nothing over starts none.
class SerialWork {
 public:
  // Runs the given work on a new thread; given by the platform.
  using ThreadStart = std::function<void(std::function<void()>)>;

  explicit SerialWork(ThreadStart start);
  SerialWork(const SerialWork&) = delete;
  SerialWork& operator=(const SerialWork&) = delete;

  // Any thread.
  void add(std::function<void()> work);
  // Whether everything added so far was done within the time.
  bool wait_until_done(std::chrono::milliseconds patience) const;

 private:
  struct Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable done;
    std::deque<std::function<void()>> queue;
    bool working = false;
  };
  static void work_through(const std::shared_ptr<Shared>& shared);

  ThreadStart start_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kestal
