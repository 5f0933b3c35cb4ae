#pragma once
#include <cstdint>
#include <string>

#include "ground/window_id.h"
#include "keys/key_codes.h"

namespace kestal {

// The system's stamp on a key event: milliseconds of its tick count, wrapping at 2^32.
using EventTick = std::uint32_t;

// The system's low-level keyboard hook, as the keyboard installs and removes it, and the
// system's own view of the keyboard.
class KeyHook {
 public:
  virtual ~KeyHook() = default;
  // False when the system refused the hook.
  virtual bool install() = 0;
  // Has raw input report every key event while the hook is installed; false when the system
  // refused. `remove` ends it with the hook.
  virtual bool watch_raw_keys() = 0;
  virtual void remove() = 0;
  // Whether Windows itself has the key down: it saw the key-down and not yet the key-up.
  virtual bool windows_holds(VirtualKey key) = 0;
  // The system's tick count now, on the clock that stamps key events.
  virtual EventTick tick() = 0;
};

// The system's notice of desktop switches, registered once for the life of the process.
class DesktopSwitchWatch {
 public:
  virtual ~DesktopSwitchWatch() = default;
  // False when the system refused the registration.
  virtual bool watch() = 0;
};

// What the keyboard tells the main loop. Both are posted, never run in place, so that no
// page script runs while the keyboard's lock is held; neither may block.
class KeyEventSink {
 public:
  virtual ~KeyEventSink() = default;
  virtual void run_script(WindowId window, std::string script) = 0;
  // The hook is no longer needed, or the key timers changed.
  virtual void key_timers_changed() = 0;
};

}  // namespace kestal
