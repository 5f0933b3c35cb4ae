#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kestal {

// Addresses handed to the browser, each opening on a thread of its own: the shell's verb and a
// browser's start may take seconds, which the loop thread must not wait for. At most
// `max_at_once` openings are under way at once; the others wait their turn, in order, and are
// taken up by the threads as they finish, so a burst of openings cannot start a burst of
// threads. A thread that cannot be started makes its opening fail, as an opening the shell
// refuses does; it never reaches the caller.
class BrowserOpenings {
 public:
  // Runs the given work on a new thread; throws when no thread could be started.
  using ThreadStart = std::function<void(std::function<void()>)>;

  static constexpr std::size_t max_at_once = 4;

  explicit BrowserOpenings(ThreadStart start, std::size_t limit = max_at_once);
  BrowserOpenings(const BrowserOpenings&) = delete;
  BrowserOpenings& operator=(const BrowserOpenings&) = delete;

  void open(std::function<void()> opening);
  // The run is ending: waits for the openings under way and waiting until the deadline, or an
  // earlier one given before. True when none is left.
  bool finish_by(std::chrono::steady_clock::time_point deadline);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::deque<std::function<void()>> waiting;
    std::size_t running = 0;  // threads that take openings
    std::optional<std::chrono::steady_clock::time_point> end;
  };
  static void run(const std::shared_ptr<Shared>& shared, std::function<void()> opening);

  ThreadStart start_;
  std::size_t limit_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kestal
