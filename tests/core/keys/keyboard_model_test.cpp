// Drives the keyboard with long random sequences of physical key events, focus changes, page
// requests, closes, rebuilt windows, desktop switches, clock jumps and the system's own failings
// (a hook removed unasked, a hook too slow for one event, a key-up nobody saw, a loop busy for a
// second, a burst of typed keys, reports only raw input sees, a log that throws), against a model
// of the keyboard, the windows' pages, Windows' own view of the keys, raw input and the event
// loop, and checks after every step what must always hold. Where Windows leaves it open, each run
// draws one way: whether raw input reports keys a hook swallowed, whether its stamp equals the
// hook's or is a little later; and the tick count may wrap during a run. A failure prints its seed,
// its choices and the shortest sequence found.
//
// KESTAL_KEYS_MODEL_SEED=N replays one seed; KESTAL_KEYS_MODEL_RUNS=N runs more seeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/fakes.h"
#include "core/keys/key_fakes.h"
#include "keys/key_script.h"
#include "keys/keyboard.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;

constexpr VirtualKey vk_a = 65;
constexpr VirtualKey vk_shift = 160;
constexpr VirtualKey vk_ctrl = 162;
constexpr VirtualKey vk_alt = 164;

// The keys the model presses: every forwarded key, the modifiers and one plain key.
constexpr std::array<VirtualKey, 10> keyboard_keys{vk::left_windows, vk::right_windows, vk::tab, vk::space, vk::f4,
                                                  vk::escape,       vk_alt,            vk_ctrl, vk_shift,  vk_a};

std::string key_label(VirtualKey key) {
  switch (key) {
    case vk::left_windows: return "LWin";
    case vk::right_windows: return "RWin";
    case vk::tab: return "Tab";
    case vk::space: return "Space";
    case vk::f4: return "F4";
    case vk::escape: return "Esc";
    case vk_alt: return "Alt";
    case vk_ctrl: return "Ctrl";
    case vk_shift: return "Shift";
    case vk_a: return "A";
    default: return std::to_string(key);
  }
}

enum class Act { Press, Repeat, Release, Wait, Sleep, Focus, FocusElsewhere, Overlay, KeysOn, KeysOff, Close, Open,
                 DesktopSwitch, InjectedTap, HookRemoved, HookTooSlow, KeyUpUnseen, LoopStall, Rebuild, Burst,
                 RawOnly, LongIdle };

// One step; its numbers are resolved against the world when it runs, so that any subsequence
// of a sequence is still a sequence (a step that does not apply is skipped).
struct Action {
  Act act = Act::Wait;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

struct Weighted {
  Act act;
  std::uint32_t weight;
};
constexpr Weighted action_weights[] = {
    {Act::Press, 22},  {Act::Repeat, 10},        {Act::Release, 20}, {Act::Wait, 10},  {Act::Sleep, 2},
    {Act::Focus, 8},   {Act::FocusElsewhere, 3}, {Act::Overlay, 2},  {Act::KeysOn, 7}, {Act::KeysOff, 4},
    {Act::Close, 2},   {Act::Open, 2},           {Act::DesktopSwitch, 3}, {Act::InjectedTap, 2},
    {Act::HookRemoved, 2}, {Act::HookTooSlow, 2},  {Act::KeyUpUnseen, 2}, {Act::LoopStall, 2},
    {Act::Rebuild, 2},     {Act::Burst, 1},        {Act::RawOnly, 2},     {Act::LongIdle, 1},
};

// How the model's Windows behaves in one run, where its documentation leaves it open or where
// the run wants a rarer world.
struct Choices {
  bool switch_notices = true;       // desktop switch events arrive
  bool raw_reports_swallowed = true;  // raw input reports key events a hook swallowed
  KeyTime raw_stamp_later_ms = 0;   // WM_INPUT's stamp after the hook's
  bool log_throws = false;          // every log line throws after it was taken down
  EventTick tick_at_start = 0;      // the tick count when the run begins

  std::string describe() const {
    std::ostringstream out;
    out << (switch_notices ? "" : "no desktop switch events; ")
        << (raw_reports_swallowed ? "raw input reports swallowed keys" : "raw input skips swallowed keys")
        << "; raw stamps " << raw_stamp_later_ms << " ms after the hook's" << (log_throws ? "; the log throws" : "")
        << "; tick count " << tick_at_start << " at the start";
    return out.str();
  }
};

// The tick count wraps this many milliseconds into a run that starts there.
constexpr EventTick wraps_after(EventTick ms) { return static_cast<EventTick>(0u - ms); }

Choices choices_for(std::uint64_t seed) {
  Choices c;
  c.switch_notices = seed % 4 != 0;  // some runs without desktop switch events
  c.raw_reports_swallowed = (seed / 4) % 2 == 0;
  c.raw_stamp_later_ms = (seed / 8) % 2 == 0 ? 0 : 1 + seed % 15;
  c.log_throws = (seed / 16) % 4 == 0;
  c.tick_at_start = (seed / 64) % 2 == 0 ? wraps_after(20'000) : static_cast<EventTick>(seed * 7919u);
  return c;
}

// The app log, whose queue may throw once it has the line.
class ModelLog final : public AppLog {
 public:
  explicit ModelLog(bool throws) : throws_(throws) {}
  void write(std::string_view message) override {
    lines.emplace_back(message);
    if (throws_) throw std::runtime_error("the log's queue failed");
  }
  std::vector<std::string> lines;

 private:
  bool throws_;
};

std::vector<Action> generate(std::uint64_t seed, std::size_t length) {
  std::mt19937_64 rng(seed);
  std::uint32_t total = 0;
  for (const auto& w : action_weights) total += w.weight;
  std::vector<Action> actions;
  for (std::size_t i = 0; i < length; ++i) {
    auto pick = static_cast<std::uint32_t>(rng() % total);
    Action action;
    for (const auto& w : action_weights) {
      if (pick < w.weight) {
        action.act = w.act;
        break;
      }
      pick -= w.weight;
    }
    action.a = static_cast<std::uint32_t>(rng());
    action.b = static_cast<std::uint32_t>(rng());
    actions.push_back(action);
  }
  return actions;
}

// What the keyboard posted, in order, for the model's event loop.
class QueuedKeyEvents final : public KeyEventSink {
 public:
  struct Posted {
    bool timers_changed = false;
    test::PostedScript script;  // unless timers_changed
  };

  void run_script(WindowId window, std::string script) override {
    queue.push_back({false, {window, std::move(script)}});
  }
  void key_timers_changed() override { queue.push_back({true, {}}); }

  std::deque<Posted> queue;
};

struct ModelWindow {
  WindowId id = 0;
  bool is_main = false;
  bool open = true;
  bool asked = false;                 // its page sent "keys:on" last
  std::set<VirtualKey> page_down;     // keys the page believes are down
};

ModelWindow new_window(WindowId id, bool is_main) {
  ModelWindow window;
  window.id = id;
  window.is_main = is_main;
  return window;
}

// Figures over all runs, to show that the sequences reach the states that matter.
struct Reached {
  int page_keydowns = 0;
  int swallowed_events = 0;
  int releases_at_deadline = 0;
  int releases_by_operations = 0;
  int hook_installs = 0;
  int hook_removals = 0;
  int hook_recoveries = 0;
  int rebuilds_while_held = 0;
  int raw_only_reports = 0;
};

// What becomes of one physical key event on its way.
enum class Fate {
  Normal,
  HookTooSlow,  // Windows gets it without the hook seeing it
  LoopStall,    // the hook sees it, then the loop is busy for a second before it reads the rest
};

class Model {
 public:
  Model(const Choices& choices, Reached& reached)
      : choices_(choices), switch_notices_(choices.switch_notices), reached_(reached) {
    switches_.refuse = !switch_notices_;
    hook_.ticks = choices.tick_at_start;
    keyboard_.start();
    base_ = clock_.at;
    windows_.push_back(new_window(0x100, true));
    windows_.push_back(new_window(0x110, false));
    windows_.push_back(new_window(0x120, false));
  }

  // Runs one step; false when it does not apply to the world as it is.
  bool step(const Action& action, std::string& said) {
    const bool applied = apply(action, said);
    if (applied && !failure_) check();
    return applied;
  }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  // --- the world -------------------------------------------------------------------------

  KeyTime now_ms() const {
    return static_cast<KeyTime>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_.at - base_).count());
  }

  void fail(const std::string& what) {
    if (!failure_) failure_ = what;
  }

  std::vector<std::size_t> open_windows(bool pc_only) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < windows_.size(); ++i) {
      if (windows_[i].open && !(pc_only && windows_[i].is_main)) found.push_back(i);
    }
    return found;
  }
  ModelWindow* window_by_id(WindowId id) {
    for (auto& w : windows_) {
      if (w.id == id) return &w;
    }
    return nullptr;
  }
  std::string window_label(std::size_t i) const {
    std::ostringstream out;
    out << (windows_[i].is_main ? "main window " : "PC window ") << std::hex << "0x" << windows_[i].id;
    return out.str();
  }

  // Everything the event loop does after it handled an input: run what was posted, then re-arm.
  void drain() {
    deliver_raw(false);
    while (!events_.queue.empty() && !failure_) {
      auto posted = std::move(events_.queue.front());
      events_.queue.pop_front();
      if (posted.timers_changed) {
        keyboard_.run_key_timers();
      } else {
        deliver(posted.script);
      }
      rearm();
    }
  }
  void rearm() { loop_deadline_ = keyboard_.next_key_deadline(); }

  // Raw input reaches the loop as messages; lagging ones only after the loop's next wake.
  void deliver_raw(bool lagging_too) {
    while (!raw_queue_.empty() && (lagging_too || !raw_queue_.front().lagging) && !failure_) {
      const Raw raw = raw_queue_.front();
      raw_queue_.pop_front();
      keyboard_.raw_key(raw.report);
      // Key events a removed hook missed, well after it went: the keyboard must notice.
      if (hook_.installed && !hook_.alive && hook_sees(raw.report) && raw.happened >= dead_since_ + 500 &&
          ++reports_since_death_ == 2) {
        second_report_since_death_ = now_ms();
      }
      rearm();
    }
  }

  // The loop wakes at its deadline.
  void deadline_wake() {
    const auto before = events_.queue.size();
    keyboard_.run_key_timers();
    reached_.releases_at_deadline += static_cast<int>(events_.queue.size() - before);
    rearm();
    drain();
    deliver_raw(true);
    drain();
  }

  // A loop input that the keyboard handles as one operation.
  template <class Operation>
  void loop_input(Operation operation) {
    const auto before = events_.queue.size();
    operation();
    reached_.releases_by_operations += static_cast<int>(events_.queue.size() - before);
    rearm();
    drain();
  }

  void deliver(const test::PostedScript& posted) {
    ModelWindow* window = window_by_id(posted.window);
    if (!window || !window->open) return fail("a script was posted for a window that is gone");
    const std::string& s = posted.script;
    const bool down = s.find("KeyboardEvent(\"keydown\"") != std::string::npos;
    VirtualKey key = 0;
    for (VirtualKey k : forwarded_keys) {
      if (s.find(std::string("code:\"") + std::string(key_names(k)->code) + "\"") != std::string::npos) key = k;
    }
    if (key == 0) return fail("a script names no forwarded key: " + s);
    last_claim_[key] = now_ms();
    if (down) {
      window->page_down.insert(key);
      ++reached_.page_keydowns;
    } else if (window->page_down.erase(key) == 0) {
      return fail("the page got a key-up of " + key_label(key) + " whose key-down it never got");
    }
    bool windows_key_down = false;
    for (const auto& w : windows_) {
      if (w.open && (w.page_down.count(vk::left_windows) || w.page_down.count(vk::right_windows))) {
        windows_key_down = true;
      }
    }
    const bool meta = s.find("metaKey:true") != std::string::npos;
    if (meta != windows_key_down) fail("metaKey is wrong in " + s);
  }

  // Windows itself gets the event.
  void windows_sees(VirtualKey key, bool down) {
    if (down) {
      windows_down_.insert(key);
      return;
    }
    // A swallowed key is kept only by its own key-downs, so one that went quiet while other
    // keys came may let its key-up through: harmless, Windows never saw it down.
    const bool own_quiet = now_ms() - last_own_event_[key] >= key_pause_ms;
    if (!windows_down_.count(key) && !presumed_up_.count(key) && !own_quiet && !disturbed_.count(key)) {
      fail("Windows saw the key-up of " + key_label(key) + " without its key-down");
    }
    windows_down_.erase(key);
  }

  // A real key event on this desktop: the hook sees it while the system calls it, Windows
  // whenever the hook passes it on or never saw it, and raw input reports it while the
  // keyboard watches its hook.
  void key_event(VirtualKey key, bool down, bool new_press, Fate fate = Fate::Normal) {
    const KeyTime now = now_ms();
    last_key_event_ = now;
    const EventTick stamp = tick_at(now);
    HookVerdict verdict = HookVerdict::PassOn;
    if (hook_.alive && fate != Fate::HookTooSlow) {
      HookKeyEvent event;
      event.key = key;
      event.down = down;
      event.alt_down = windows_down_.count(vk_alt) > 0 || (key == vk_alt && down);
      event.ctrl_down = windows_down_.count(vk_ctrl) > 0;
      event.shift_down = windows_down_.count(vk_shift) > 0;
      event.foreground = foreground_;
      event.time = stamp;
      const auto posted_before = events_.queue.size();
      verdict = keyboard_.hook_procedure(event);
      bool sent_to_page = false;
      for (auto i = posted_before; i < events_.queue.size(); ++i) {
        const auto& posted = events_.queue[i];
        sent_to_page |= !posted.timers_changed && posted.script.script.find(std::string("code:\"") +
                                                                              std::string(key_names_or_empty(key)) +
                                                                              "\"") != std::string::npos;
      }
      if (verdict == HookVerdict::Swallow && events_.queue.size() == posted_before) ++reached_.swallowed_events;
      // A press long after anything was known of the key must reach the page or Windows.
      if (new_press && verdict == HookVerdict::Swallow && !sent_to_page && now - last_claim_[key] >= key_pause_ms) {
        fail("the press of " + key_label(key) + " was eaten");
      }
    } else if (hook_.installed) {
      hook_missed_ = true;
      disturbed_.insert(key);
    }
    if (verdict == HookVerdict::PassOn) windows_sees(key, down);
    last_own_event_[key] = now;
    last_claim_[key] = now;
    // Raw input is watched while the keyboard has a hook installed, dead or alive; it may skip
    // what the hook swallowed.
    if (hook_.installed && (verdict == HookVerdict::PassOn || choices_.raw_reports_swallowed)) {
      queue_raw(now, key, raw_lags_ && !hook_.alive && raw_since_removal_++ > 0);
    }
    if (fate == Fate::LoopStall) {
      move_clock_to(now + 1000);
      drain();
      if (loop_deadline_ && *loop_deadline_ <= clock_.at) deadline_wake();
      return;
    }
    drain();
  }

  static std::string_view key_names_or_empty(VirtualKey key) {
    const auto names = key_names(key);
    return names ? names->code : std::string_view{};
  }

  void press(VirtualKey key, Fate fate = Fate::Normal) {
    physical_.push_back(key);
    last_pressed_ = key;
    if (away_) {
      presumed_up_.insert(key);
    } else {
      key_event(key, true, true, fate);
    }
  }

  void release(VirtualKey key, Fate fate = Fate::Normal) {
    std::erase(physical_, key);
    if (last_pressed_ == key) last_pressed_.reset();
    if (away_) {
      windows_down_.erase(key);
    } else {
      key_event(key, false, false, fate);
    }
    presumed_up_.erase(key);
    disturbed_.erase(key);
  }

  // A key named by the step, or else one of those physically down.
  std::optional<VirtualKey> down_key(std::uint32_t a) const {
    if (physical_.empty()) return std::nullopt;
    const VirtualKey named = keyboard_keys[a % keyboard_keys.size()];
    if (std::find(physical_.begin(), physical_.end(), named) != physical_.end()) return named;
    return physical_[a % physical_.size()];
  }

  // Keys held with no key event for the pause are taken to be up, as the keyboard takes them;
  // a key-up that comes after all is not one the keyboard could have expected.
  void note_silence() {
    if (now_ms() - last_key_event_ >= key_pause_ms) presumed_up_.insert(physical_.begin(), physical_.end());
  }

  void move_clock_to(KeyTime at) {
    clock_.at = base_ + std::chrono::milliseconds(at);
    hook_.ticks = tick_at(at);
    note_silence();
  }

  EventTick tick_at(KeyTime at) const { return static_cast<EventTick>(choices_.tick_at_start + at); }

  // Raw input's report of a key event that happened at `at`.
  void queue_raw(KeyTime at, VirtualKey key, bool lagging, std::uint16_t make_code = 0x1E) {
    const EventTick stamp = tick_at(at + choices_.raw_stamp_later_ms);
    raw_queue_.push_back({{stamp, make_code, static_cast<std::uint16_t>(key)}, at, lagging});
  }

  // The event loop waits until its deadline or the target, with the last pressed key
  // auto-repeating meanwhile.
  void wait(KeyTime ms) {
    const KeyTime target = now_ms() + ms;
    KeyTime next_repeat = now_ms() + 500;
    for (;;) {
      std::optional<KeyTime> deadline;
      if (loop_deadline_) {
        deadline = static_cast<KeyTime>(
            std::chrono::duration_cast<std::chrono::milliseconds>(*loop_deadline_ - base_).count());
        deadline = std::max(*deadline, now_ms());
      }
      const bool repeating = last_pressed_ && !away_;
      const bool deadline_first = deadline && *deadline <= target && (!repeating || *deadline <= next_repeat);
      if (deadline_first) {
        move_clock_to(*deadline);
        deadline_wake();
        if (loop_deadline_ && *loop_deadline_ <= clock_.at) return fail("the key deadline stays in the past");
      } else if (repeating && next_repeat <= target) {
        move_clock_to(next_repeat);
        key_event(*last_pressed_, true, false);
        next_repeat += 500;
      } else {
        move_clock_to(target);
        return;
      }
      if (failure_) return;
    }
  }

  bool apply(const Action& action, std::string& said) {
    const auto pick_key = [&] { return keyboard_keys[action.a % keyboard_keys.size()]; };
    const auto is_down = [&](VirtualKey key) {
      return std::find(physical_.begin(), physical_.end(), key) != physical_.end();
    };
    // The loop reads whatever raw input lagged behind before anything else happens.
    deliver_raw(true);
    drain();
    switch (action.act) {
      case Act::Press: {
        const VirtualKey key = pick_key();
        if (is_down(key)) return false;
        said = "press " + key_label(key);
        press(key);
        return true;
      }
      case Act::Repeat:
        if (!last_pressed_ || away_) return false;
        said = "auto-repeat " + key_label(*last_pressed_);
        key_event(*last_pressed_, true, false);
        return true;
      case Act::Release: {
        const auto key = down_key(action.a);
        if (!key) return false;
        said = "release " + key_label(*key);
        release(*key);
        return true;
      }
      case Act::HookRemoved:
        if (!hook_.installed || !hook_.alive) return false;
        raw_lags_ = action.b % 2 == 1;
        said = std::string("the system removes the hook unasked") +
               (raw_lags_ ? "; its raw input reaches the loop after the loop's next wake" : "");
        hook_.alive = false;
        hook_missed_ = true;
        raw_since_removal_ = 0;
        dead_since_ = now_ms();
        reports_since_death_ = 0;
        disturbed_.insert(physical_.begin(), physical_.end());
        return true;
      case Act::HookTooSlow: {
        if (!hook_.alive || away_) return false;
        const auto kind = action.b % 3;
        if (kind == 0 && last_pressed_) {
          said = "the hook is too slow for an auto-repeat of " + key_label(*last_pressed_);
          disturbed_.insert(*last_pressed_);
          key_event(*last_pressed_, true, false, Fate::HookTooSlow);
        } else if (kind == 1 && down_key(action.a)) {
          const VirtualKey key = *down_key(action.a);
          said = "the hook is too slow for the release of " + key_label(key);
          release(key, Fate::HookTooSlow);
        } else {
          const VirtualKey key = pick_key();
          if (is_down(key)) return false;
          said = "the hook is too slow for the press of " + key_label(key);
          disturbed_.insert(key);
          press(key, Fate::HookTooSlow);
        }
        return true;
      }
      case Act::KeyUpUnseen: {
        const auto key = down_key(action.a);
        if (!key) return false;
        said = "the key-up of " + key_label(*key) + " goes by unseen";
        std::erase(physical_, *key);
        if (last_pressed_ == *key) last_pressed_.reset();
        // Windows mends its own view; the app cannot know.
        windows_down_.erase(*key);
        presumed_up_.erase(*key);
        disturbed_.erase(*key);
        last_key_event_ = now_ms();
        last_own_event_[*key] = now_ms();
        last_claim_[*key] = now_ms();
        return true;
      }
      case Act::LoopStall:
        if (!last_pressed_ || away_) return false;
        said = "auto-repeat " + key_label(*last_pressed_) + ", then the loop is busy for a second";
        key_event(*last_pressed_, true, false, Fate::LoopStall);
        return true;
      case Act::Wait: {
        const KeyTime ms = 1 + action.a % 2500;
        said = "wait " + std::to_string(ms) + " ms";
        wait(ms);
        return true;
      }
      case Act::Sleep: {
        // The clock jumps (the machine slept) and the loop wakes late. A key event may reach
        // the hook first, and another application event may reach the loop before it notices
        // its deadline has passed, in which case it re-arms from the keyboard's deadline.
        const KeyTime ms = 2000 + action.a % 6000;
        const bool key_first = action.b % 3 != 0 && last_pressed_ && !away_;
        const bool other_event_first = action.b % 3 == 2;
        said = "clock jumps " + std::to_string(ms) + " ms";
        if (key_first) said += ", " + key_label(*last_pressed_) + " repeats before the loop wakes";
        if (other_event_first) said += ", another event reaches the loop first";
        move_clock_to(now_ms() + ms);
        if (key_first) key_event(*last_pressed_, true, false);
        if (other_event_first) rearm();
        if (loop_deadline_ && *loop_deadline_ <= clock_.at) deadline_wake();
        return true;
      }
      case Act::Focus: {
        const auto open = open_windows(false);
        if (open.empty()) return false;
        const std::size_t target = open[action.a % open.size()];
        const WindowId id = windows_[target].id;
        if (focus_ == target) {
          if (foreground_ == id) return false;
          said = "bring the focused " + window_label(target) + " back in front";
          foreground_ = id;
          return true;
        }
        const auto previous = focus_;
        const bool gained_first = previous && action.b % 2 == 1;
        said = "focus " + window_label(target) + (gained_first ? " (gain reported first)" : "");
        focus_ = target;
        foreground_ = id;
        if (gained_first) loop_input([&] { keyboard_.window_focus_changed(id, true); });
        if (previous) loop_input([&] { keyboard_.window_focus_changed(windows_[*previous].id, false); });
        if (!gained_first) loop_input([&] { keyboard_.window_focus_changed(id, true); });
        return true;
      }
      case Act::FocusElsewhere:
        if (!focus_) return false;
        said = "focus another program";
        loop_input([&] { keyboard_.window_focus_changed(windows_[*focus_].id, false); });
        focus_.reset();
        foreground_ = foreign_;
        return true;
      case Act::Overlay:
        if (!focus_ || foreground_ != windows_[*focus_].id) return false;
        said = "another program's dialog comes in front, focus unchanged";
        foreground_ = foreign_;
        return true;
      case Act::KeysOn:
      case Act::KeysOff: {
        const auto open = open_windows(true);
        if (open.empty()) return false;
        const std::size_t target = open[action.a % open.size()];
        const bool on = action.act == Act::KeysOn;
        said = std::string(on ? "keys:on" : "keys:off") + " from " + window_label(target);
        windows_[target].asked = on;
        loop_input([&] { page_asked_for_keys(keyboard_, windows_[target].id, on, focus_ == target); });
        return true;
      }
      case Act::Close: {
        const auto open = open_windows(false);
        if (open.empty()) return false;
        const std::size_t target = open[action.a % open.size()];
        said = "close " + window_label(target);
        loop_input([&] { keyboard_.window_closed(windows_[target].id); });
        if (!windows_[target].page_down.empty()) {
          fail("the window closed before its page got the key-up of " + key_label(*windows_[target].page_down.begin()));
        }
        windows_[target].open = false;
        windows_[target].asked = false;
        if (focus_ == target) {
          focus_.reset();
          foreground_ = 0;
        }
        return true;
      }
      case Act::Open: {
        if (open_windows(false).size() >= 5) return false;
        const WindowId id = 0x110 + 0x10 * windows_.size();
        windows_.push_back(new_window(id, false));
        said = "open " + window_label(windows_.size() - 1);
        return true;
      }
      case Act::DesktopSwitch:
        away_ = !away_;
        hook_.desktop_inactive = away_;  // GetAsyncKeyState then says no key is down
        said = away_ ? "switch to another desktop" : "switch back";
        if (away_) presumed_up_.insert(physical_.begin(), physical_.end());
        if (switch_notices_) loop_input([&] { keyboard_.desktop_switched(); });
        return true;
      case Act::InjectedTap: {
        const VirtualKey key = pick_key();
        if (away_ || windows_down_.count(key) ||
            std::find(physical_.begin(), physical_.end(), key) != physical_.end()) {
          return false;
        }
        said = "a program types " + key_label(key);
        const auto before = keyboard_.inspect();
        for (bool down : {true, false}) {
          HookKeyEvent event;
          event.key = key;
          event.down = down;
          event.injected = true;
          event.foreground = foreground_;
          event.time = tick_at(now_ms());
          if (hook_.alive && keyboard_.hook_procedure(event) != HookVerdict::PassOn) {
            fail("an injected " + key_label(key) + " was captured");
          }
          windows_sees(key, down);
        }
        if (keyboard_.inspect() != before || !events_.queue.empty()) fail("an injected key changed the keyboard");
        // Raw input reports typed keys too.
        for (int i = 0; i < 2 && hook_.installed; ++i) queue_raw(now_ms(), key, false);
        drain();
        return true;
      }
      case Act::Burst: {
        // A password manager types into the window: every event passes the hook before the
        // loop reads the first raw report, as when the loop waits in a send.
        if (away_ || windows_down_.count(vk_a) || is_down(vk_a)) return false;
        const int count = 17 + static_cast<int>(action.b % 8);
        said = "a program types " + std::to_string(count) + " keys at once";
        for (int i = 0; i < count; ++i) {
          for (bool down : {true, false}) {
            move_clock_to(now_ms() + 1);  // a millisecond apart, each with a stamp of its own
            HookKeyEvent event;
            event.key = vk_a;
            event.down = down;
            event.injected = true;
            event.foreground = foreground_;
            event.time = tick_at(now_ms());
            if (hook_.alive && keyboard_.hook_procedure(event) != HookVerdict::PassOn) {
              fail("an injected key was captured");
            }
            windows_sees(vk_a, down);
            if (hook_.installed) queue_raw(now_ms(), vk_a, false);
          }
        }
        drain();
        return true;
      }
      case Act::RawOnly: {
        // Key events only raw input reports: an overrun when too many keys are down, or a key
        // without a virtual-key code; the hook and Windows' key state never see them.
        if (away_) return false;
        const bool overrun = action.a % 2 == 0;
        said = overrun ? "too many keys down: raw input reports an overrun"
                       : "a key without a virtual-key code goes down and up";
        for (int i = 0; i < 2 && hook_.installed; ++i) {
          queue_raw(now_ms(), overrun ? 0 : 255, false, overrun ? keyboard_overrun_make_code : 0x6F);
        }
        reached_.raw_only_reports += hook_.installed ? 2 : 0;
        drain();
        return true;
      }
      case Act::Rebuild: {
        // The window's browser process ended: the app tells the keyboard the window is closed,
        // destroys it and builds a new one in its place, which may or may not get the focus.
        const auto open = open_windows(false);
        if (open.empty()) return false;
        const std::size_t target = open[action.a % open.size()];
        const bool takes_focus = focus_ == target && action.b % 2 == 0;
        said = "rebuild " + window_label(target) + " after its browser ended" +
               (focus_ == target ? (takes_focus ? "; the new one gets the focus" : "; no window gets the focus") : "");
        if (!windows_[target].page_down.empty()) ++reached_.rebuilds_while_held;
        const WindowId old = windows_[target].id;
        loop_input([&] { keyboard_.window_closed(old); });
        if (!windows_[target].page_down.empty()) {
          fail("the window was rebuilt before its page got the key-up of " +
               key_label(*windows_[target].page_down.begin()));
        }
        windows_[target].open = false;
        windows_[target].asked = false;
        const WindowId id = 0x110 + 0x10 * windows_.size();
        windows_.push_back(new_window(id, windows_[target].is_main));
        if (focus_ == target) {
          focus_.reset();
          foreground_ = 0;
          if (takes_focus) {
            focus_ = windows_.size() - 1;
            foreground_ = id;
            loop_input([&] { keyboard_.window_focus_changed(id, true); });
          }
        }
        return true;
      }
      case Act::LongIdle: {
        if (!physical_.empty() || away_) return false;
        said = "nobody types for 25 days";
        wait(KeyTime{25} * 24 * 3600 * 1000);
        return true;
      }
    }
    return false;
  }

  // --- what must hold after every step --------------------------------------------------

  void check() {
    const auto state = keyboard_.inspect();
    if (!state) return fail("the keyboard state is poisoned");

    for (const auto& w : windows_) {
      for (VirtualKey key : forwarded_keys) {
        const HeldKey* held = state->held_keys.find(key);
        const bool held_here = held && held->window == w.id;
        if (held_here && !w.open) return fail(key_label(key) + " is held for a closed window");
        if (w.open && held_here != (w.page_down.count(key) > 0)) {
          return fail("the page's view of " + key_label(key) + " differs from the held keys");
        }
      }
    }

    // Compared by hand: GCC's size-optimised build warns falsely on an optional built here.
    const bool focus_matches = focus_ ? (state->focused_window && *state->focused_window == windows_[*focus_].id)
                                      : !state->focused_window;
    if (!focus_matches) return fail("the keyboard has the wrong focused window");
    std::vector<WindowId> asked;
    for (const auto& w : windows_) {
      if (w.open && w.asked) asked.push_back(w.id);
    }
    std::vector<WindowId> key_windows = state->key_windows;
    std::sort(key_windows.begin(), key_windows.end());
    if (key_windows != asked) return fail("the keyboard has the wrong windows asking for keys");

    const bool needed = !state->held_keys.empty() || !state->swallowed_keys.empty() ||
                        (state->focused_window && std::count(asked.begin(), asked.end(), *state->focused_window));
    if (hook_.installed != needed) {
      return fail(needed ? "the hook is needed but not installed" : "the hook is installed but not needed");
    }
    if (hook_.double_installs || hook_.removals_without_hook) return fail("the hook was installed or removed twice");
    if (hook_.install_calls > installs_seen_) ++reached_.hook_installs;
    if (hook_.remove_calls > removals_seen_) ++reached_.hook_removals;
    installs_seen_ = hook_.install_calls;
    removals_seen_ = hook_.remove_calls;

    const auto alarms =
        static_cast<int>(std::count(log_.lines.begin(), log_.lines.end(), std::string(keys_text::hook_lost)));
    if (alarms > alarms_seen_) {
      ++reached_.hook_recoveries;
      if (!hook_missed_) return fail("the keyboard took its hook for lost while the hook saw every key");
      hook_missed_ = false;
      alarms_seen_ = alarms;
    } else if (hook_.install_calls > installs_seen_) {
      hook_missed_ = false;  // a fresh hook, watched afresh
    }

    const KeyTime now = now_ms();
    if (hook_.installed && !hook_.alive && reports_since_death_ >= 2 &&
        now >= second_report_since_death_ + hook_watch_grace_ms) {
      return fail("a hook the system removed went unnoticed while raw input kept reporting keys");
    }
    // Quiet long enough for every release and every look at the hook: nothing may stay down
    // that is up.
    if (now - last_key_event_ >= key_pause_ms + hook_watch_grace_ms && !away_) {
      for (VirtualKey key : windows_down_) {
        if (std::find(physical_.begin(), physical_.end(), key) == physical_.end()) {
          return fail("Windows holds " + key_label(key) + " down, which is up");
        }
      }
      for (const auto& w : windows_) {
        for (VirtualKey key : w.page_down) {
          if (std::find(physical_.begin(), physical_.end(), key) == physical_.end()) {
            return fail("a page holds " + key_label(key) + " down, which is up");
          }
        }
      }
    }

    bool stale = false;
    state->held_keys.for_each([&](VirtualKey, const HeldKey& held) { stale |= key_age(held.time, now) >= key_pause_ms; });
    state->swallowed_keys.for_each([&](VirtualKey, KeyTime time) { stale |= key_age(time, now) >= key_pause_ms; });
    if (stale) fail("a key stayed held or swallowed past the pause");
  }

  test::ManualClock clock_;
  QueuedKeyEvents events_;
  test::FakeKeyHook hook_;
  test::FakeDesktopSwitchWatch switches_;
  Choices choices_;
  ModelLog log_{choices_.log_throws};
  Keyboard keyboard_{KeyboardPorts{clock_, events_, hook_, switches_, log_}};
  bool switch_notices_;
  Reached& reached_;
  std::chrono::steady_clock::time_point base_;

  std::vector<ModelWindow> windows_;
  std::optional<std::size_t> focus_;  // our window with keyboard focus
  WindowId foreground_ = 0;
  static constexpr WindowId foreign_ = 0xF00D;
  std::vector<VirtualKey> physical_;  // keys physically down, in the order pressed
  std::optional<VirtualKey> last_pressed_;
  bool away_ = false;                  // on another desktop, where no hook sees the keys
  std::set<VirtualKey>& windows_down_ = hook_.windows_down;  // keys Windows saw go down and not up
  std::set<VirtualKey> presumed_up_;   // held through a silence or on another desktop
  KeyTime last_key_event_ = 0;
  std::map<VirtualKey, KeyTime> last_own_event_;  // each key's own last physical event
  // When anything was last known of each key: its own event, or a script for it to a page.
  std::map<VirtualKey, KeyTime> last_claim_;
  std::set<VirtualKey> disturbed_;  // keys whose events the system lost or the hook missed
  struct Raw {
    RawKeyReport report;
    KeyTime happened = 0;  // when the key event happened, on the model's clock
    bool lagging = false;
  };
  std::deque<Raw> raw_queue_;
  bool raw_lags_ = false;
  int raw_since_removal_ = 0;
  bool hook_missed_ = false;  // the hook missed a key event since it was last installed
  KeyTime dead_since_ = 0;    // when the system last removed the hook unasked
  int reports_since_death_ = 0;
  KeyTime second_report_since_death_ = 0;
  int alarms_seen_ = 0;
  std::optional<std::chrono::steady_clock::time_point> loop_deadline_;
  int installs_seen_ = 0;
  int removals_seen_ = 0;
  std::optional<std::string> failure_;
};

struct Outcome {
  std::optional<std::string> failure;
  std::size_t failed_at = 0;
  std::vector<std::string> steps;
};

Outcome run(const std::vector<Action>& actions, const Choices& choices, Reached& reached) {
  Model model(choices, reached);
  Outcome outcome;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    std::string said;
    if (model.step(actions[i], said)) outcome.steps.push_back(said);
    if (model.failure()) {
      outcome.failure = model.failure();
      outcome.failed_at = i;
      return outcome;
    }
  }
  return outcome;
}

// Removes ever smaller runs of steps while the sequence still fails.
std::vector<Action> shrink(std::vector<Action> actions, const Choices& choices) {
  Reached ignored;
  auto fails = [&](const std::vector<Action>& candidate) {
    return run(candidate, choices, ignored).failure.has_value();
  };
  for (std::size_t chunk = std::max<std::size_t>(actions.size() / 2, 1);; chunk /= 2) {
    for (bool progress = true; progress;) {
      progress = false;
      for (std::size_t i = 0; i + chunk <= actions.size();) {
        std::vector<Action> candidate(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(i));
        candidate.insert(candidate.end(), actions.begin() + static_cast<std::ptrdiff_t>(i + chunk), actions.end());
        if (fails(candidate)) {
          actions = std::move(candidate);
          progress = true;
        } else {
          ++i;
        }
      }
    }
    if (chunk == 1) return actions;
  }
}

// Steps for the case table, resolved against the model's windows as they start: the main
// window, then PC windows 0x110 and 0x120.
std::uint32_t key_index(VirtualKey key) {
  return static_cast<std::uint32_t>(std::find(keyboard_keys.begin(), keyboard_keys.end(), key) - keyboard_keys.begin());
}
Action press(VirtualKey key) { return {Act::Press, key_index(key)}; }
Action release(VirtualKey key) { return {Act::Release, key_index(key)}; }
Action wait_ms(std::uint32_t ms) { return {Act::Wait, ms - 1}; }
Action focus_pc() { return {Act::Focus, 1}; }
Action focus_main() { return {Act::Focus, 0}; }
Action close_pc() { return {Act::Close, 1}; }
Action keys_on() { return {Act::KeysOn, 0}; }
Action keys_off() { return {Act::KeysOff, 0}; }
Action hook_removed(bool raw_lags) { return {Act::HookRemoved, 0, raw_lags ? 1u : 0u}; }
Action too_slow_for_repeat() { return {Act::HookTooSlow, 0, 0}; }
Action too_slow_for_release(VirtualKey key) { return {Act::HookTooSlow, key_index(key), 1}; }
Action too_slow_for_press(VirtualKey key) { return {Act::HookTooSlow, key_index(key), 2}; }
Action key_up_unseen(VirtualKey key) { return {Act::KeyUpUnseen, key_index(key)}; }
Action loop_stall() { return {Act::LoopStall}; }
Action desktop_switch() { return {Act::DesktopSwitch}; }
Action rebuild_pc(bool takes_focus) { return {Act::Rebuild, 1, takes_focus ? 0u : 1u}; }
Action burst(std::uint32_t keys) { return {Act::Burst, 0, keys - 17}; }
Action overrun() { return {Act::RawOnly, 0}; }
Action key_without_code() { return {Act::RawOnly, 1}; }
Action nobody_types_for_weeks() { return {Act::LongIdle}; }

struct ScenarioCase {
  const char* name;
  std::vector<Action> actions;
};

TEST(KeyboardModel, HoldsItsPromisesInScenariosThatOnceBrokeThem) {
  const VirtualKey win = vk::left_windows;
  const std::vector<Action> capturing{keys_on(), focus_pc()};
  auto after_capture = [&](std::vector<Action> then) {
    std::vector<Action> all = capturing;
    all.insert(all.end(), then.begin(), then.end());
    return all;
  };
  const ScenarioCase cases[] = {
      {"Win auto-repeats into Windows while the hook is gone, then goes up",
       after_capture({press(win), hook_removed(false), wait_ms(1200), release(win), wait_ms(2500), press(win)})},
      {"the same, with raw input from before the new hook reaching the loop after it",
       after_capture({press(win), hook_removed(true), wait_ms(1200), release(win), wait_ms(2500)})},
      {"Win held and released while the hook is gone, without auto-repeat",
       after_capture({press(win), press(vk_a), release(vk_a), hook_removed(false), release(win), press(vk_a),
                      release(vk_a), wait_ms(2500)})},
      {"the hook too slow for Win's first key-down: the rest of it stays with Windows",
       after_capture({too_slow_for_press(win), wait_ms(1200), release(win), wait_ms(2500)})},
      {"the hook too slow for an auto-repeat of a held Win",
       after_capture({press(win), too_slow_for_repeat(), release(win), wait_ms(2500)})},
      {"the hook too slow for a held Win's key-up",
       after_capture({press(win), too_slow_for_release(win), press(vk_a), wait_ms(2500)})},
      {"a swallowed Win whose key-up went by unseen expires while the person types",
       after_capture({press(win), keys_off(), keys_on(), key_up_unseen(win), press(vk_a), wait_ms(2500), wait_ms(1000),
                      release(vk_a), press(win), release(win)})},
      {"a held Win whose key-up went by unseen goes up after the pause",
       after_capture({press(win), key_up_unseen(win), wait_ms(2500)})},
      {"the loop busy for a second between the hook and the raw input",
       after_capture({press(win), loop_stall(), wait_ms(600), release(win), wait_ms(2500)})},
      {"key-ups after a focus loss stay away from Windows",
       after_capture({press(win), focus_main(), release(win), wait_ms(2500)})},
      {"key-ups after a close stay away from Windows", after_capture({press(win), close_pc(), release(win), wait_ms(2500)})},
      {"Win held across a desktop switch", after_capture({press(win), desktop_switch(), release(win), desktop_switch(),
                                                          wait_ms(2500), press(win), release(win)})},
      {"an overrun report while Win is held",
       after_capture({press(win), wait_ms(300), overrun(), wait_ms(1000), release(win), wait_ms(2500)})},
      {"a key without a virtual-key code while Win is held",
       after_capture({press(win), wait_ms(300), key_without_code(), wait_ms(1000), release(win)})},
      {"17 hook stamps before their raw reports while Win is held",
       after_capture({press(win), burst(17), wait_ms(1000), release(win), wait_ms(2500)})},
      {"key stamps across the tick count's wrap", after_capture({wait_ms(1400), press(win), wait_ms(1200),
                                                                release(win), press(vk_a), release(vk_a)})},
      {"a hook in for 25 days that the system then removes",
       after_capture({nobody_types_for_weeks(), press(win), hook_removed(false), wait_ms(1200), release(win),
                      wait_ms(2500)})},
      {"a PC window rebuilt while Win is held, then Win released",
       after_capture({press(win), rebuild_pc(true), release(win), wait_ms(2500), press(win), release(win)})},
      {"the same, with no window focused after the rebuild",
       after_capture({press(win), rebuild_pc(false), release(win), wait_ms(2500)})},
      {"the log throws while the keyboard recovers a lost hook",
       after_capture({press(win), hook_removed(false), wait_ms(1200), release(win), wait_ms(2500), press(win)})},
  };
  // Every case in every world the model draws from; a log that throws and the wrap in every case.
  std::vector<Choices> worlds;
  for (int i = 0; i < 32; ++i) {
    Choices c;
    c.switch_notices = (i & 1) == 0;
    c.raw_reports_swallowed = (i & 2) == 0;
    c.raw_stamp_later_ms = (i & 4) ? 9 : 0;
    c.log_throws = (i & 8) != 0;
    c.tick_at_start = (i & 16) ? wraps_after(1500) : 1000;
    worlds.push_back(c);
  }
  for (const auto& c : cases) {
    for (const auto& world : worlds) {
      Reached reached;
      const Outcome outcome = run(c.actions, world, reached);
      std::ostringstream steps;
      for (const auto& said : outcome.steps) steps << "  " << said << "\n";
      EXPECT_FALSE(outcome.failure) << c.name << " (" << world.describe() << "): " << outcome.failure.value_or("")
                                    << "\n"
                                    << steps.str();
      if (!outcome.failure) {
        EXPECT_EQ(outcome.steps.size(), c.actions.size()) << c.name << ": a step did not apply\n" << steps.str();
      }
    }
  }
}

std::optional<std::uint64_t> env_number(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  return std::strtoull(text, nullptr, 10);
}

TEST(KeyboardModel, HoldsItsPromisesOverRandomSequences) {
  constexpr std::size_t steps = 250;
  const auto only_seed = env_number("KESTAL_KEYS_MODEL_SEED");
  const std::uint64_t runs = only_seed ? 1 : env_number("KESTAL_KEYS_MODEL_RUNS").value_or(300);
  Reached reached;
  for (std::uint64_t r = 0; r < runs; ++r) {
    const std::uint64_t seed = only_seed ? *only_seed : 1 + r;
    const Choices choices = choices_for(seed);
    auto actions = generate(seed, steps);
    const Outcome outcome = run(actions, choices, reached);
    if (!outcome.failure) continue;
    actions.resize(outcome.failed_at + 1);
    const auto shortest = shrink(actions, choices);
    Reached ignored;
    const Outcome replay = run(shortest, choices, ignored);
    std::ostringstream report;
    report << "seed " << seed << " (" << choices.describe() << "): " << *outcome.failure
           << "\nshortest sequence found (" << replay.steps.size() << " steps), failing with: "
           << replay.failure.value_or("?") << "\n";
    for (const auto& said : replay.steps) report << "  " << said << "\n";
    FAIL() << report.str();
  }
  if (only_seed) return;
  // The sequences must reach what the promises are about, or the run proves nothing.
  EXPECT_GT(reached.page_keydowns, 0);
  EXPECT_GT(reached.swallowed_events, 0);
  EXPECT_GT(reached.releases_at_deadline, 0);
  EXPECT_GT(reached.releases_by_operations, 0);
  EXPECT_GT(reached.hook_installs, 0);
  EXPECT_GT(reached.hook_removals, 0);
  EXPECT_GT(reached.hook_recoveries, 0);
  EXPECT_GT(reached.rebuilds_while_held, 0);
  EXPECT_GT(reached.raw_only_reports, 0);
}

}  // namespace
}  // namespace kestal
