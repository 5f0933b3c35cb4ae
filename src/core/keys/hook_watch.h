#pragma once
#include <array>
#include <cstddef>
#include <optional>

#include "keys/keyboard_ports.h"
#include "keys/keyboard_state.h"

namespace kestal {

// How long a key event that raw input reported may wait for the hook to report it too, on the
// loop's clock. The system calls the hook before it posts the raw input, so a living hook is
// only this late when the two race; well inside the pause, so that keys held when the hook
// went are released by the recovery, not the pause.
inline constexpr KeyTime hook_watch_grace_ms = 250;

// Notices a low-level hook that missed a key event, as a hook the system removed without a
// word (one that once took too long) misses them all: while the hook is installed, every key
// event raw input reports must reach the hook too. The two are matched by the system's stamp
// on the event, never by when the loop got round to them, so a busy loop raises no alarm.
class HookWatch {
 public:
  // The hook was installed (again) at this tick: raw input stamped no later was queued before
  // it, for a hook that could not see it.
  void start(EventTick installed_at);
  // The hook was removed on purpose: nothing is watched until it is installed again.
  void stop();

  void hook_saw_key(EventTick stamp);
  // `now` is on the keyboard's ms clock: the grace runs from when the loop got the report.
  void raw_key(EventTick stamp, KeyTime now);

  // When a key event raw input reported is still unseen by the hook after the grace; none
  // while every event is accounted for.
  std::optional<KeyTime> deadline() const;
  bool hook_gone(KeyTime now) const;

 private:
  // Room for the events of a burst of typing; the hook procedure must not allocate.
  static constexpr std::size_t room = 16;
  struct Unseen {
    EventTick stamp = 0;
    KeyTime noticed = 0;
  };

  bool watching_ = false;
  EventTick installed_at_ = 0;
  // Stamps of events the hook saw that raw input has not reported yet, oldest first; raw input
  // may never report some (events the hook swallowed), so the oldest make way.
  std::array<EventTick, room> hook_stamps_{};
  std::size_t hook_count_ = 0;
  // Events raw input reported that the hook has not seen, oldest first.
  std::array<Unseen, room> unseen_{};
  std::size_t unseen_count_ = 0;
};

}  // namespace kestal
