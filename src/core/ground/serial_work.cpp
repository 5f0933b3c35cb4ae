#include "ground/serial_work.h"

#include <utility>

namespace kestal {

SerialWork::SerialWork(ThreadStart start, std::chrono::milliseconds linger)
    : start_(std::move(start)), shared_(std::make_shared<Shared>(linger)) {}

void SerialWork::add(std::function<void()> work) {
  bool start_worker = false;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(work));
    ++shared_->unfinished;
    start_worker = !shared_->worker;
    shared_->worker = true;
  }
  shared_->arrived.notify_one();
  // One worker at a time keeps the work in order.
  if (!start_worker) return;
  try {
    start_([shared = shared_] { work_through(shared); });
  } catch (...) {
    // The work stays queued for the thread the next add starts; a worker marked as running
    // that never ran would leave it there for good.
    const std::lock_guard lock(shared_->mutex);
    shared_->worker = false;
  }
}

void SerialWork::work_through(const std::shared_ptr<Shared>& shared) {
  std::exception_ptr failure;
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(shared->mutex);
      // After a failure the thread ends as soon as the queue is empty, to report it.
      const auto linger = failure ? std::chrono::milliseconds(0) : shared->linger;
      if (!shared->arrived.wait_for(lock, linger, [&] { return !shared->queue.empty(); })) {
        shared->worker = false;
        if (failure) std::rethrow_exception(failure);
        return;
      }
      work = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    try {
      work();
    } catch (...) {
      // One piece that fails does not hold up the pieces after it; the first failure ends the
      // thread once they are done, so that the platform reports it.
      if (!failure) failure = std::current_exception();
    }
    work = nullptr;  // what the work holds is let go before it counts as done
    const std::lock_guard lock(shared->mutex);
    --shared->unfinished;
    if (shared->unfinished == 0) shared->done.notify_all();
  }
}

bool SerialWork::wait_until_done(std::chrono::milliseconds patience) const {
  return wait_until_done(std::chrono::steady_clock::now() + patience);
}

bool SerialWork::wait_until_done(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->done.wait_until(lock, deadline, [&] { return shared_->unfinished == 0; });
}

bool SerialWork::finish_by(std::chrono::steady_clock::time_point deadline) {
  {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->end || deadline < *shared_->end) shared_->end = deadline;
    deadline = *shared_->end;
  }
  return wait_until_done(deadline);
}

}  // namespace kestal
