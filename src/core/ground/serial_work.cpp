#include "ground/serial_work.h"

#include <utility>

namespace kestal {

SerialWork::SerialWork(ThreadStart start) : start_(std::move(start)), shared_(std::make_shared<Shared>()) {}

void SerialWork::add(std::function<void()> work) {
  bool start_worker = false;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(work));
    start_worker = !shared_->working;
    shared_->working = true;
  }
  // One worker at a time keeps the work in order.
  if (start_worker) start_([shared = shared_] { work_through(shared); });
}

void SerialWork::work_through(const std::shared_ptr<Shared>& shared) {
  for (;;) {
    std::function<void()> work;
    {
      const std::lock_guard lock(shared->mutex);
      if (shared->queue.empty()) {
        shared->working = false;
        shared->done.notify_all();
        return;
      }
      work = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    work();
  }
}

bool SerialWork::wait_until_done(std::chrono::milliseconds patience) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->done.wait_for(lock, patience, [&] { return !shared_->working; });
}

}  // namespace kestal
