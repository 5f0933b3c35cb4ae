#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kestal {

// Work done in the order given on a thread of its own, for what may wait on the disk while the
// loop thread, which the keyboard hook waits for on every key, must not. A thread starts when
// work arrives and ends when none has come for the linger time, so a run that hands nothing
// over starts none, and a burst of work does not start a thread for each piece.
class SerialWork {
 public:
  // Runs the given work on a new thread; given by the platform. Throws when no thread could be
  // started, as std::thread does.
  using ThreadStart = std::function<void(std::function<void()>)>;

  static constexpr std::chrono::milliseconds default_linger{2000};

  explicit SerialWork(ThreadStart start, std::chrono::milliseconds linger = default_linger);
  SerialWork(const SerialWork&) = delete;
  SerialWork& operator=(const SerialWork&) = delete;

  // Any thread. When no thread could be started the work waits for the next add, which tries
  // again.
  void add(std::function<void()> work);
  // Whether everything added so far was done within the time.
  bool wait_until_done(std::chrono::milliseconds patience) const;
  bool wait_until_done(std::chrono::steady_clock::time_point deadline) const;
  // The run is ending: waits for the work added so far until the deadline, or until an earlier
  // one given before, so that every wait at the end keeps to the first deadline set for it.
  bool finish_by(std::chrono::steady_clock::time_point deadline);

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
    std::optional<std::chrono::steady_clock::time_point> end;
  };
  static void work_through(const std::shared_ptr<Shared>& shared);

  ThreadStart start_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kestal
