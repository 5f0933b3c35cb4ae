/*
 * Drives decide_key through tables of cases: each gives a keyboard state, one key event and the
 * foreground window, and expects both a decision and the state left behind. Rows start mostly from
 * capturing(), extended with KeyState, and take most expected decisions from pass, swallow, down
 * and up. run_cases makes the call and compares both results. The event happens at `now`, while
 * keys already held or swallowed carry `earlier`, so a time that was refreshed, or wrongly left
 * alone, fails the comparison of states.
 */
#include "keys/key_decision.h"

#include <gtest/gtest.h>

#include <string>

#include "core/keys/key_state_builder.h"
#include "keys/key_script.h"

namespace kestal {
namespace {

using test::KeyState;

constexpr WindowId pc = 0x10;
constexpr WindowId other_pc = 0x20;
constexpr WindowId main_window = 0x30;
// Used only as the foreground window; no state here has it focused or asking for keys, so it plays
// another program's window.
constexpr WindowId foreign = 0x99;
constexpr KeyTime earlier = 4000;
constexpr KeyTime now = 5000;

// None of these four is a forwarded key: key_script gives an empty script for 65, 160, 162 and
// 164. They serve the rows where an ordinary key or a modifier must go through to Windows.
constexpr VirtualKey vk_a = 65;
constexpr VirtualKey vk_left_shift = 160;
constexpr VirtualKey vk_left_ctrl = 162;
constexpr VirtualKey vk_left_alt = 164;

// The fields are ctrl, alt, shift in that order, so the bare {false, false, true} in some rows
// below is Shift alone. The Windows keys have no field here; whether one is down comes from the
// held keys in the state.
constexpr KeyModifiers none{};
constexpr KeyModifiers alt{false, true, false};
constexpr KeyModifiers ctrl{true, false, false};
constexpr KeyModifiers shift_alt{false, true, true};

// Relies on a value-initialised KeyDecision meaning that Windows gets the key and no page does.
KeyDecision pass() { return {}; }
KeyDecision swallow() { return {KeyDecision::Kind::Swallow, 0, {}}; }
// The expected script comes from key_script itself, so these tests pin the window, event type, key
// and flags chosen, not the script's text. `meta` is separate from `m` because decide_key is not
// given it: it has to work it out from the Windows keys held.
KeyDecision send(WindowId window, KeyEventType type, VirtualKey key, KeyModifiers m, bool meta) {
  return {KeyDecision::Kind::SwallowAndSend, window, key_script(type, key, m.ctrl, m.alt, m.shift, meta)};
}
KeyDecision down(WindowId window, VirtualKey key, KeyModifiers m, bool meta) {
  return send(window, KeyEventType::KeyDown, key, m, meta);
}
KeyDecision up(WindowId window, VirtualKey key, KeyModifiers m, bool meta) {
  return send(window, KeyEventType::KeyUp, key, m, meta);
}

// A PC window in front, focused, whose page asked for keys.
KeyState capturing() { return KeyState().focus(pc).keys_on({pc}); }

// `before` and `after` are full states, so a row also fails when decide_key changes something it
// should have left alone. windows_holds_key comes last with a default, so only the rows about keys
// Windows already has down need to give it.
struct DecideCase {
  const char* name;
  KeyboardState before;
  VirtualKey key;
  bool is_down;
  KeyModifiers modifiers;
  WindowId foreground;
  KeyDecision expected;
  KeyboardState after;
  bool windows_holds_key = false;  // Windows had the key down before the event
};

void run_cases(const std::vector<DecideCase>& cases) {
  for (const auto& c : cases) {
    // decide_key changes the state it is given, so each case works on a copy and `before` stays as
    // written.
    KeyboardState state = c.before;
    const KeyDecision decision = decide_key(state, c.key, c.is_down, c.modifiers, c.foreground, c.windows_holds_key, now);
    EXPECT_EQ(decision, c.expected) << c.name;
    EXPECT_EQ(state, c.after) << c.name;
  }
}

// A captured key goes to the focused window and is recorded as held for it at `now`. A Windows
// key's own key-down already carries metaKey true, because the key counts as held by then. In the
// last row the right Windows key, held since 4000, makes metaKey true for Tab and is itself moved
// to 5000, since a key event refreshes the keys already held.
TEST(DecideKey, CapturesTheCombinationsWindowsWouldTake) {
  run_cases({
      {"left Windows key", capturing(), vk::left_windows, true, none, pc, down(pc, vk::left_windows, none, true),
       capturing().held(vk::left_windows, pc, now)},
      {"right Windows key", capturing(), vk::right_windows, true, none, pc,
       down(pc, vk::right_windows, none, true), capturing().held(vk::right_windows, pc, now)},
      {"Alt+Tab", capturing(), vk::tab, true, alt, pc, down(pc, vk::tab, alt, false),
       capturing().held(vk::tab, pc, now)},
      {"Shift+Alt+Tab", capturing(), vk::tab, true, shift_alt, pc, down(pc, vk::tab, shift_alt, false),
       capturing().held(vk::tab, pc, now)},
      {"Alt+Space", capturing(), vk::space, true, alt, pc, down(pc, vk::space, alt, false),
       capturing().held(vk::space, pc, now)},
      {"Alt+F4", capturing(), vk::f4, true, alt, pc, down(pc, vk::f4, alt, false), capturing().held(vk::f4, pc, now)},
      {"Ctrl+Esc", capturing(), vk::escape, true, ctrl, pc, down(pc, vk::escape, ctrl, false),
       capturing().held(vk::escape, pc, now)},
      {"Alt+Esc", capturing(), vk::escape, true, alt, pc, down(pc, vk::escape, alt, false),
       capturing().held(vk::escape, pc, now)},
      {"Alt+Tab while the right Windows key is held carries metaKey", capturing().held(vk::right_windows, pc, earlier),
       vk::tab, true, alt, pc, down(pc, vk::tab, alt, true),
       capturing().held(vk::right_windows, pc, now).held(vk::tab, pc, now)},
  });
}

// The near misses: Tab, Space and F4 need Alt, and Escape needs Ctrl or Alt, so Ctrl+Tab and
// Shift+Escape pass. The last row shows that a key-up is taken only when its key-down was: the
// left Windows key is not held in the state, so its key-up goes to Windows although its key-down
// would be captured.
TEST(DecideKey, PassesOnEverythingElse) {
  run_cases({
      {"plain Tab", capturing(), vk::tab, true, none, pc, pass(), capturing()},
      {"plain Space", capturing(), vk::space, true, none, pc, pass(), capturing()},
      {"plain F4", capturing(), vk::f4, true, none, pc, pass(), capturing()},
      {"plain Escape", capturing(), vk::escape, true, none, pc, pass(), capturing()},
      {"Shift+Escape", capturing(), vk::escape, true, {false, false, true}, pc, pass(), capturing()},
      {"Ctrl+Tab", capturing(), vk::tab, true, ctrl, pc, pass(), capturing()},
      {"Alt itself", capturing(), vk_left_alt, true, alt, pc, pass(), capturing()},
      {"Ctrl itself", capturing(), vk_left_ctrl, true, ctrl, pc, pass(), capturing()},
      {"Shift itself", capturing(), vk_left_shift, true, {false, false, true}, pc, pass(), capturing()},
      {"Alt+A", capturing(), vk_a, true, alt, pc, pass(), capturing()},
      {"a key-up of a key never captured", capturing(), vk::left_windows, false, none, pc, pass(), capturing()},
  });
}

// Capture needs a focused window that is also the foreground window and whose page asked for keys.
// Each row breaks one of these with the left Windows key, which needs no modifier, so the window
// alone decides. Nothing is recorded as held, so the later key-up passes too.
TEST(DecideKey, CapturesOnlyForTheFocusedWindowInFront) {
  run_cases({
      {"another program in front of the focused window", capturing(), vk::left_windows, true, none, foreign, pass(),
       capturing()},
      {"no foreground window", capturing(), vk::left_windows, true, none, 0, pass(), capturing()},
      {"the focused window's page never asked", KeyState().focus(pc), vk::left_windows, true, none, pc, pass(),
       KeyState().focus(pc)},
      {"the page that asked is not focused", KeyState().focus(main_window).keys_on({pc}), vk::left_windows, true,
       none, pc, pass(), KeyState().focus(main_window).keys_on({pc})},
      {"no window focused", KeyState().keys_on({pc}), vk::left_windows, true, none, pc, pass(),
       KeyState().keys_on({pc})},
  });
}

// With windows_holds_key true, a new key-down passes, because Windows saw the key go down and must
// see it go up. An existing held or swallowed record still decides an auto-repeat, but at the
// key-up Windows gets the event as well: a held key goes to both, a swallowed one to Windows
// alone. The held row spells out its decision because up() builds only SwallowAndSend.
TEST(DecideKey, NeverTakesTheRestOfAKeyWindowsHoldsDown) {
  // Its key-down reached Windows while the hook was gone or too slow.
  run_cases({
      {"Windows key", capturing(), vk::left_windows, true, none, pc, pass(), capturing(), true},
      {"Alt+Tab", capturing(), vk::tab, true, alt, pc, pass(), capturing(), true},
      {"a held key's auto-repeat still goes to its page", capturing().held(vk::left_windows, pc, earlier),
       vk::left_windows, true, none, pc, down(pc, vk::left_windows, none, true),
       capturing().held(vk::left_windows, pc, now), true},
      {"a swallowed key's auto-repeat stays swallowed", capturing().swallowed(vk::left_windows, earlier),
       vk::left_windows, true, none, pc, swallow(), capturing().swallowed(vk::left_windows, now), true},
      {"a held key's key-up after an auto-repeat reached Windows goes to both",
       capturing().held(vk::left_windows, pc, earlier), vk::left_windows, false, none, pc,
       {KeyDecision::Kind::PassOnAndSend, pc, key_script(KeyEventType::KeyUp, vk::left_windows, false, false, false, false)},
       capturing(), true},
      {"a swallowed key's key-up after an auto-repeat reached Windows goes to Windows",
       capturing().swallowed(vk::left_windows, earlier), vk::left_windows, false, none, pc, pass(), capturing(), true},
  });
}

// The window recorded at the key-down receives the later events, whatever is focused or in front
// by then: with other_pc focused, the repeat still goes to pc. metaKey counts the Windows keys
// still held after the event, so the left one's key-up has it false when alone and true while the
// right one stays down. Alt, Ctrl and Shift come from the event, hence Tab's key-up without Alt
// once Alt is up.
TEST(DecideKey, HeldKeysFollowTheirKeyDownsWindow) {
  run_cases({
      {"auto-repeat", capturing().held(vk::left_windows, pc, earlier), vk::left_windows, true, none, pc,
       down(pc, vk::left_windows, none, true), capturing().held(vk::left_windows, pc, now)},
      {"auto-repeat after focus moved to another capturing window",
       KeyState().focus(other_pc).keys_on({pc, other_pc}).held(vk::left_windows, pc, earlier), vk::left_windows,
       true, none, other_pc, down(pc, vk::left_windows, none, true),
       KeyState().focus(other_pc).keys_on({pc, other_pc}).held(vk::left_windows, pc, now)},
      {"auto-repeat with another program in front", capturing().held(vk::left_windows, pc, earlier),
       vk::left_windows, true, none, foreign, down(pc, vk::left_windows, none, true),
       capturing().held(vk::left_windows, pc, now)},
      {"key-up", capturing().held(vk::left_windows, pc, earlier), vk::left_windows, false, none, pc,
       up(pc, vk::left_windows, none, false), capturing()},
      {"left Windows key-up while the right one is held",
       capturing().held(vk::left_windows, pc, earlier).held(vk::right_windows, pc, earlier), vk::left_windows,
       false, none, pc, up(pc, vk::left_windows, none, true), capturing().held(vk::right_windows, pc, now)},
      {"Tab key-up after Alt went up", capturing().held(vk::tab, pc, earlier), vk::tab, false, none, pc,
       up(pc, vk::tab, none, false), capturing()},
      {"key-up after the page withdrew, to the key-down's window", KeyState().focus(pc).held(vk::tab, pc, earlier),
       vk::tab, false, alt, pc, up(pc, vk::tab, alt, false), KeyState().focus(pc)},
      {"any other key refreshes every held key but no swallowed one",
       capturing().held(vk::left_windows, pc, earlier).swallowed(vk::escape, earlier), vk_a, true, none, pc, pass(),
       capturing().held(vk::left_windows, pc, now).swallowed(vk::escape, earlier)},
  });
}

// A swallowed record comes before the capture rules, so a repeat in a capturing window reaches no
// page. The key's own repeat moves its time from 4000 to 5000 and its own key-up removes the
// record. Unlike held keys, swallowed ones are not refreshed by other keys: Alt+Tab passes and
// leaves 4000 in place.
TEST(DecideKey, SwallowsTheRestOfAReleasedKey) {
  run_cases({
      {"auto-repeat", KeyState().swallowed(vk::left_windows, earlier), vk::left_windows, true, none, foreign,
       swallow(), KeyState().swallowed(vk::left_windows, now)},
      {"key-up", KeyState().swallowed(vk::left_windows, earlier), vk::left_windows, false, none, foreign, swallow(),
       KeyState()},
      {"auto-repeat in a capturing window is not captured anew", capturing().swallowed(vk::left_windows, earlier),
       vk::left_windows, true, none, pc, swallow(), capturing().swallowed(vk::left_windows, now)},
      {"another key passes and leaves its time", KeyState().swallowed(vk::left_windows, earlier), vk::tab, true, alt,
       foreign, pass(), KeyState().swallowed(vk::left_windows, earlier)},
      {"its own key-up refreshes nothing else", KeyState().swallowed(vk::left_windows, earlier).swallowed(vk::tab, earlier),
       vk::tab, false, none, foreign, swallow(), KeyState().swallowed(vk::left_windows, earlier)},
  });
}

}  // namespace
}  // namespace kestal
