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
  if (start_worker) start_([shared = shared_] { work_through(shared); });
}

void SerialWork::work_through(const std::shared_ptr<Shared>& shared) {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(shared->mutex);
      if (!shared->arrived.wait_for(lock, shared->linger, [&] { return !shared->queue.empty(); })) {
        shared->worker = false;
        return;
      }
      work = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    try {
      work();
    } catch (...) {
      // The error ends this thread; the next work starts another.
      const std::lock_guard lock(shared->mutex);
      --shared->unfinished;
      shared->worker = false;
      shared->done.notify_all();
      throw;
    }
    const std::lock_guard lock(shared->mutex);
    --shared->unfinished;
    if (shared->unfinished == 0) shared->done.notify_all();
  }
}

bool SerialWork::wait_until_done(std::chrono::milliseconds patience) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->done.wait_for(lock, patience, [&] { return shared_->unfinished == 0; });
}

}  // namespace kestal
