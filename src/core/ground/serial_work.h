#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kestal {

// Work done in the order given on a thread of its own, for what may wait on the disk while the
// loop thread, which the keyboard hook waits for on every key, must not. A thread starts when
// work arrives and ends when none has come for the linger time, so a run that hands nothing
// over starts none, and a burst of work does not start a thread for each piece.
class SerialWork {
 public:
  // Runs the given work on a new thread; given by the platform.
  using ThreadStart = std::function<void(std::function<void()>)>;

  static constexpr std::chrono::milliseconds default_linger{2000};

  explicit SerialWork(ThreadStart start, std::chrono::milliseconds linger = default_linger);
  SerialWork(const SerialWork&) = delete;
  SerialWork& operator=(const SerialWork&) = delete;

  // Any thread.
  void add(std::function<void()> work);
  // Whether everything added so far was done within the time.
  bool wait_until_done(std::chrono::milliseconds patience) const;

 private:
  struct Shared {
    explicit Shared(std::chrono::milliseconds wait) : linger(wait) {}
    const std::chrono::milliseconds linger;
    mutable std::mutex mutex;
    mutable std::condition_variable done;
    std::condition_variable arrived;
    std::deque<std::function<void()>> queue;
    std::size_t unfinished = 0;  // queued or being done
    bool worker = false;         // a thread takes work from the queue
  };
  static void work_through(const std::shared_ptr<Shared>& shared);

  ThreadStart start_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kestal
