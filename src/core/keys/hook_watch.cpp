#include "keys/hook_watch.h"

#include <algorithm>

namespace kestal {

KeyTime stamp_time(EventTick stamp, EventTick tick, KeyTime now) {
  // The difference of two tick counts is right across the wrap; read as signed, a stamp
  // later than the count comes out negative.
  const auto age = static_cast<std::int32_t>(static_cast<EventTick>(tick - stamp));
  if (age <= 0) return now;
  const auto ms = static_cast<KeyTime>(age);
  return ms < now ? now - ms : 0;
}

void HookWatch::start(KeyTime installed_at) {
  stop();
  watching_ = true;
  installed_at_ = installed_at;
}

void HookWatch::stop() {
  watching_ = false;
  hook_latest_.reset();
  unanswered_ = 0;
}

void HookWatch::hook_saw_key(KeyTime happened) {
  if (!watching_) return;
  hook_latest_ = hook_latest_ ? std::max(*hook_latest_, happened) : happened;
  unanswered_ = 0;
}

void HookWatch::raw_key(KeyTime happened, KeyTime now) {
  if (!watching_) return;
  // Queued before the hook was in, or (within the stamps' slack) the event itself of one the
  // hook saw, or an earlier one.
  if (happened <= installed_at_ + hook_watch_stamp_slack_ms) return;
  if (hook_latest_ && happened <= *hook_latest_ + hook_watch_stamp_slack_ms) return;
  if (++unanswered_ == 2) second_unanswered_at_ = now;
}

std::optional<KeyTime> HookWatch::deadline() const {
  if (unanswered_ < 2) return std::nullopt;
  return second_unanswered_at_ + hook_watch_grace_ms;
}

bool HookWatch::hook_gone(KeyTime now) const {
  const auto due = deadline();
  return due && now >= *due;
}

}  // namespace kestal
