#pragma once
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/fakes.h"
#include "keys/keyboard.h"

namespace kestal::test {

class FakeKeyHook final : public KeyHook {
 public:
  bool install() override {
    ++install_calls;
    if (refuse) return false;
    if (installed) ++double_installs;
    installed = true;
    alive = true;
    return true;
  }
  bool watch_raw_keys() override {
    ++raw_watch_calls;
    return !refuse_raw_input;
  }
  void remove() override {
    ++remove_calls;
    if (!installed) ++removals_without_hook;
    installed = false;
    alive = false;
  }
  // GetAsyncKeyState says nothing is down while the desktop is not the active one.
  bool windows_holds(VirtualKey key) override { return !desktop_inactive && windows_down.count(key) > 0; }
  EventTick tick() override { return ticks; }

  bool refuse = false;
  bool refuse_raw_input = false;
  bool desktop_inactive = false;
  int raw_watch_calls = 0;
  bool installed = false;  // as the keyboard knows it
  bool alive = false;      // the system still calls it; false once it removed the hook unasked
  int install_calls = 0;
  int remove_calls = 0;
  int double_installs = 0;
  int removals_without_hook = 0;
  std::set<VirtualKey> windows_down;  // keys Windows itself has down
  EventTick ticks = 0;                // the system's tick count
};

class FakeDesktopSwitchWatch final : public DesktopSwitchWatch {
 public:
  bool watch() override {
    ++calls;
    return !refuse;
  }
  bool refuse = false;
  int calls = 0;
};

struct PostedScript {
  WindowId window = 0;
  std::string script;
  bool operator==(const PostedScript&) const = default;
};

// A log whose queue fails when asked to (a thread that cannot start, an allocation).
class FailingLog final : public AppLog {
 public:
  void write(std::string_view message) override {
    if (fail) throw std::runtime_error("the log's queue failed");
    lines.emplace_back(message);
  }
  bool fail = false;
  std::vector<std::string> lines;
};

class RecordingKeyEvents final : public KeyEventSink {
 public:
  void run_script(WindowId window, std::string script) override {
    if (throw_on_script) throw std::runtime_error("posting failed");
    scripts.push_back({window, std::move(script)});
  }
  void key_timers_changed() override { ++timers_changed; }

  std::vector<PostedScript> take_scripts() { return std::exchange(scripts, {}); }

  std::vector<PostedScript> scripts;
  int timers_changed = 0;
  bool throw_on_script = false;
};

// A keyboard with every port faked, on a clock the test moves.
struct KeyboardRig {
  ManualClock clock;
  RecordingKeyEvents events;
  FakeKeyHook hook;
  FakeDesktopSwitchWatch switches;
  RecordingLog log;
  Keyboard keyboard{KeyboardPorts{clock, events, hook, switches, log}};
};

}  // namespace kestal::test
