#include "web/browser_openings.h"

#include <exception>
#include <utility>

namespace kestal {

BrowserOpenings::BrowserOpenings(ThreadStart start, std::size_t limit)
    : start_(std::move(start)), limit_(limit > 0 ? limit : 1), shared_(std::make_shared<Shared>()) {}

void BrowserOpenings::open(std::function<void()> opening) {
  {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->running >= limit_) {
      shared_->waiting.push_back(std::move(opening));
      return;
    }
    ++shared_->running;
  }
  try {
    start_([shared = shared_, opening = std::move(opening)]() mutable { run(shared, std::move(opening)); });
  } catch (...) {
    // Nothing waits while a thread's place is free, so only this opening is lost.
    const std::lock_guard lock(shared_->mutex);
    --shared_->running;
    shared_->done.notify_all();
  }
}

void BrowserOpenings::run(const std::shared_ptr<Shared>& shared, std::function<void()> opening) {
  std::exception_ptr failure;
  for (;;) {
    try {
      opening();
    } catch (...) {
      // One opening that fails does not hold up the ones waiting; the first failure ends the
      // thread once they are done, so that the platform reports it.
      if (!failure) failure = std::current_exception();
    }
    opening = nullptr;
    const std::lock_guard lock(shared->mutex);
    if (shared->waiting.empty()) {
      --shared->running;
      shared->done.notify_all();
      break;
    }
    opening = std::move(shared->waiting.front());
    shared->waiting.pop_front();
  }
  if (failure) std::rethrow_exception(failure);
}

bool BrowserOpenings::finish_by(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->end || deadline < *shared_->end) shared_->end = deadline;
  return shared_->done.wait_until(lock, *shared_->end,
                                  [&] { return shared_->running == 0 && shared_->waiting.empty(); });
}

}  // namespace kestal
