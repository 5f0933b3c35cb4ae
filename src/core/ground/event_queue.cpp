#include "ground/event_queue.h"

#include <utility>

namespace kestal {

EventQueue::EventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

bool EventQueue::post(LoopInput input) {
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    was_empty = inputs_.empty();
    inputs_.push_back(std::move(input));
  }
  // Woken outside the lock: the wake function may take locks of its own.
  if (was_empty && wake_) wake_();
  return true;
}

std::optional<LoopInput> EventQueue::take() {
  std::lock_guard lock(mutex_);
  if (inputs_.empty()) return std::nullopt;
  LoopInput input = std::move(inputs_.front());
  inputs_.pop_front();
  return input;
}

void EventQueue::close() {
  std::deque<LoopInput> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(inputs_);
  }
}

bool EventQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool EventProxy::post(ApplicationEvent event) const {
  return queue_ && queue_->post(LoopInput{std::move(event)});
}

}  // namespace kestal
