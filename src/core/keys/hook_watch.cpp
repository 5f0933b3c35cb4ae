#include "keys/hook_watch.h"

#include <cstdint>

namespace kestal {
namespace {

// Whether a stamp is later than another, across the tick count's wrap.
bool later(EventTick stamp, EventTick than) { return static_cast<std::int32_t>(stamp - than) > 0; }

// Removes the item at `index`, keeping the order of the rest.
template <class T, std::size_t N>
void remove_at(std::array<T, N>& items, std::size_t& count, std::size_t index) {
  for (std::size_t i = index + 1; i < count; ++i) items[i - 1] = items[i];
  --count;
}

}  // namespace

void HookWatch::start(EventTick installed_at) {
  stop();
  watching_ = true;
  installed_at_ = installed_at;
}

void HookWatch::stop() {
  watching_ = false;
  hook_count_ = 0;
  unseen_count_ = 0;
}

void HookWatch::hook_saw_key(EventTick stamp) {
  if (!watching_) return;
  for (std::size_t i = 0; i < unseen_count_; ++i) {
    if (unseen_[i].stamp == stamp) {
      remove_at(unseen_, unseen_count_, i);  // raw input came first; the hook saw it after all
      return;
    }
  }
  if (hook_count_ == room) remove_at(hook_stamps_, hook_count_, 0);
  hook_stamps_[hook_count_++] = stamp;
}

void HookWatch::raw_key(EventTick stamp, KeyTime now) {
  if (!watching_ || !later(stamp, installed_at_)) return;
  for (std::size_t i = 0; i < hook_count_; ++i) {
    if (hook_stamps_[i] == stamp) {
      remove_at(hook_stamps_, hook_count_, i);
      return;
    }
  }
  // The oldest unseen events already set the deadline; more of them change nothing.
  if (unseen_count_ < room) unseen_[unseen_count_++] = {stamp, now};
}

std::optional<KeyTime> HookWatch::deadline() const {
  // The ms clock never goes back, so the oldest report was noticed first.
  if (unseen_count_ == 0) return std::nullopt;
  return unseen_[0].noticed + hook_watch_grace_ms;
}

bool HookWatch::hook_gone(KeyTime now) const {
  const auto due = deadline();
  return due && now >= *due;
}

}  // namespace kestal
