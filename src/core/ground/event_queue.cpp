#include "ground/event_queue.h"

#include <cstddef>
#include <utility>

namespace kestal {

EventQueue::EventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

bool EventQueue::post(LoopInput input) {
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    was_empty = next_ == inputs_.size();
    inputs_.push_back(std::move(input));
  }
  // Woken outside the lock: the wake function may take locks of its own.
  if (was_empty && wake_) wake_();
  return true;
}

std::optional<LoopInput> EventQueue::take() {
  std::lock_guard lock(mutex_);
  if (next_ == inputs_.size()) return std::nullopt;
  LoopInput input = std::move(inputs_[next_++]);
  if (next_ == inputs_.size()) {
    inputs_.clear();
    next_ = 0;
  } else if (next_ >= 64 && next_ * 2 >= inputs_.size()) {
    // A queue that never runs dry still gives back the room of what was taken.
    inputs_.erase(inputs_.begin(), inputs_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
  }
  return input;
}

void EventQueue::close() {
  std::vector<LoopInput> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(inputs_);
    next_ = 0;
  }
}

bool EventQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool EventProxy::post(ApplicationEvent event) const {
  return queue_ && queue_->post(LoopInput{std::move(event)});
}

bool EventProxy::post(WebViewBuildFailed failed) const {
  return queue_ && queue_->post(LoopInput{std::move(failed)});
}

bool EventProxy::post(LocalAnswer answer) const {
  return queue_ && queue_->post(LoopInput{std::move(answer)});
}

}  // namespace kestal
