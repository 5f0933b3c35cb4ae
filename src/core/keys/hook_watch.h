#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "keys/keyboard_ports.h"
#include "keys/keyboard_state.h"

namespace kestal {

// How long raw key input may go unanswered by the hook, on the loop's clock, before the hook
// counts as gone. A living hook sees every key event within moments of its raw report, before
// or after it; well inside the pause, so that keys held when the hook went are released by the
// recovery, not the pause.
inline constexpr KeyTime hook_watch_grace_ms = 250;

// How much later than the hook's own stamp the stamp of the same event's raw report may be.
// Windows says neither that the two are equal nor which is later; the tick count moves in
// steps of up to 16 ms besides.
inline constexpr KeyTime hook_watch_stamp_slack_ms = 100;

// One keyboard report of raw input.
struct RawKeyReport {
  EventTick stamp = 0;  // the WM_INPUT message's time
  std::uint16_t make_code = 0;
  std::uint16_t virtual_key = 0;
};

// The make code of a report sent when too many keys are down at once.
inline constexpr std::uint16_t keyboard_overrun_make_code = 0xFF;

// Whether the low-level hook sees the key event behind a raw report too: it never sees an
// overrun, nor a key without a virtual-key code.
constexpr bool hook_sees(const RawKeyReport& report) {
  return report.make_code != keyboard_overrun_make_code && report.virtual_key < 255;
}

// The moment a system stamp names on the keyboard's ms clock, from the tick count read at
// `now`. Only the stamp's age is taken from the tick count, so the count's wrap every 49.7
// days changes nothing; a stamp later than the tick count counts as now.
KeyTime stamp_time(EventTick stamp, EventTick tick, KeyTime now);

// Notices a low-level hook the system removed without a word (one that once took too long):
// a removed hook sees nothing at all, while raw input keeps reporting key events. So the hook
// counts as gone only when raw input reported key events later than any the hook saw, and
// kept reporting them, while the hook saw nothing since. Events are compared by when they
// happened, never matched one by one: raw input may or may not report the keys a hook
// swallowed, and its stamp may be later than the hook's.
class HookWatch {
 public:
  // The hook was installed (again) at this time: raw input of events before it was queued
  // before the hook could see them.
  void start(KeyTime installed_at);
  // The hook was removed on purpose: nothing is watched until it is installed again.
  void stop();

  // The hook saw a key event that happened at `happened`.
  void hook_saw_key(KeyTime happened);
  // Raw input reported a key event that happened at `happened`; the loop got it at `now`.
  void raw_key(KeyTime happened, KeyTime now);

  // When the hook counts as gone unless it sees a key event first; none while raw input has
  // not kept reporting events the hook did not see.
  std::optional<KeyTime> deadline() const;
  bool hook_gone(KeyTime now) const;

 private:
  bool watching_ = false;
  KeyTime installed_at_ = 0;
  std::optional<KeyTime> hook_latest_;  // when the latest event the hook saw happened
  // Raw reports of events later than any the hook saw, since the hook last saw one.
  std::size_t unanswered_ = 0;
  KeyTime second_unanswered_at_ = 0;  // when the loop got the second of them
};

}  // namespace kestal
