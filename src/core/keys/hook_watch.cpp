#include "keys/hook_watch.h"

namespace kestal {

void HookWatch::start() {
  watching_ = true;
  last_hook_key_down_.reset();
  unseen_since_.reset();
}

void HookWatch::stop() {
  watching_ = false;
  last_hook_key_down_.reset();
  unseen_since_.reset();
}

void HookWatch::hook_saw_key_down(KeyTime now) {
  if (!watching_) return;
  last_hook_key_down_ = now;
  // A hook that reports at all is alive, whatever raw input reported before it.
  unseen_since_.reset();
}

void HookWatch::raw_key_down(KeyTime now) {
  if (!watching_ || unseen_since_) return;
  if (last_hook_key_down_ && key_age(*last_hook_key_down_, now) <= hook_watch_grace_ms) return;
  unseen_since_ = now;
}

std::optional<KeyTime> HookWatch::deadline() const {
  if (!unseen_since_) return std::nullopt;
  return *unseen_since_ + hook_watch_grace_ms;
}

bool HookWatch::hook_gone(KeyTime now) const {
  const auto due = deadline();
  return due && now >= *due;
}

}  // namespace kestal
