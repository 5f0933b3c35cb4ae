/*
 * Checks how held keys are let go when a pause, a focus change, a page request, a close, a desktop
 * switch or a lost hook ends them. Each case runs one operation on a copy of a state and compares
 * the key-ups it lists, in order, and the state it leaves. A released key either disappears from
 * the state or becomes swallowed, so that the rest of its physical press stays away from Windows.
 * The last tests call the deadline and hook rules directly on built states and flags.
 */
#include "keys/key_releases.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/keys/key_state_builder.h"
#include "keys/key_script.h"

namespace kestal {
namespace {

using test::KeyState;

constexpr WindowId pc = 0x10;
constexpr WindowId other_pc = 0x20;
constexpr WindowId main_window = 0x30;
constexpr KeyTime t0 = 1000;
// 1500 after t0, so the two are easy to tell apart in an expected state: a key swallowed by the
// operation carries 2500, one that was swallowed before keeps 1000.
constexpr KeyTime now = 2500;

// A key-up from a release: no modifiers, metaKey while a Windows key stays held.
KeyRelease up(WindowId window, VirtualKey key, bool meta) {
  return {window, key_script(KeyEventType::KeyUp, key, false, false, false, meta)};
}

// Keeps the order, which is part of what each case checks, and gives a type that a braced list of
// expected key-ups can be compared with.
std::vector<KeyRelease> list(const KeyReleases& releases) { return {releases.begin(), releases.end()}; }

// The operation is a std::function so that one table can mix calls with different arguments; what
// it needs besides the state and the output list is bound when the row is built.
struct ReleaseCase {
  const char* name;
  KeyboardState before;
  std::function<void(KeyboardState&, KeyReleases&)> operation;
  std::vector<KeyRelease> expected;
  KeyboardState after;
};

void run_cases(const std::vector<ReleaseCase>& cases) {
  for (const auto& c : cases) {
    KeyboardState state = c.before;
    // A new list for each case, so key-ups from one case cannot show up in the next.
    KeyReleases releases;
    c.operation(state, releases);
    EXPECT_EQ(list(releases), c.expected) << c.name;
    EXPECT_EQ(state, c.after) << c.name;
  }
}

// Captures by value because the returned lambda runs later, inside run_cases, when these
// parameters are gone.
auto release(ForwardedKeySet keys, bool record_swallowed) {
  return [=](KeyboardState& s, KeyReleases& out) { release_keys(s, keys, record_swallowed, now, out); };
}

// The order follows the key code, not the order in the set or the window: Tab, Escape, left
// Windows, right Windows. metaKey is worked out after each key is taken out, so Tab and Escape go
// up with it true and the left Windows key, the last one held, with it false. Recording turns only
// keys that were really held into swallowed ones; asking for Space, 65 and 164 while F4 is held
// changes nothing.
TEST(ReleaseKeys, GoInAscendingCodeOrderWithMetaWhileAWindowsKeyStaysHeld) {
  const KeyboardState three = KeyState().held(vk::left_windows, pc, t0).held(vk::escape, pc, t0).held(vk::tab, other_pc, t0);
  run_cases({
      {"Tab, Escape, then the Windows key", three, release({vk::left_windows, vk::tab, vk::escape}, false),
       {up(other_pc, vk::tab, true), up(pc, vk::escape, true), up(pc, vk::left_windows, false)}, KeyState()},
      {"recorded as swallowed", three, release({vk::left_windows, vk::tab}, true),
       {up(other_pc, vk::tab, true), up(pc, vk::left_windows, false)},
       KeyState().held(vk::escape, pc, t0).swallowed(vk::tab, now).swallowed(vk::left_windows, now)},
      {"left Windows key while the right one stays",
       KeyState().held(vk::left_windows, pc, t0).held(vk::right_windows, pc, t0), release({vk::left_windows}, false),
       {up(pc, vk::left_windows, true)}, KeyState().held(vk::right_windows, pc, t0)},
      {"both Windows keys: the last one goes up without meta",
       KeyState().held(vk::left_windows, pc, t0).held(vk::right_windows, pc, t0),
       release({vk::right_windows, vk::left_windows}, false),
       {up(pc, vk::left_windows, true), up(pc, vk::right_windows, false)}, KeyState()},
      {"keys that are not held, or never forwarded, are skipped", KeyState().held(vk::f4, pc, t0),
       release({vk::space, 65, 164}, true), {}, KeyState().held(vk::f4, pc, t0)},
  });
}

// The limit is inclusive: a key last seen at 1000 stays at 2999 and goes at 3000. A swallowed key
// leaves without a key-up, as no page has it down. In the third case, at 3000, Tab is 500 old and
// Escape 1999, so both stay, while the left Windows key and F4 are 2000 old and go. In the last, a
// time of 6000 seen from 1000 must count as age zero; a plain unsigned subtraction would give a
// huge age and drop both keys.
TEST(PauseRule, ReleasesKeysQuietForTwoSeconds) {
  // Takes its own time instead of `now`, since these cases differ in how long the keys have been
  // quiet.
  auto pause_at = [](KeyTime at) { return [=](KeyboardState& s, KeyReleases& out) { apply_pause(s, at, out); }; };
  run_cases({
      {"1999 ms keeps both", KeyState().held(vk::left_windows, pc, t0).swallowed(vk::tab, t0), pause_at(t0 + 1999), {},
       KeyState().held(vk::left_windows, pc, t0).swallowed(vk::tab, t0)},
      {"2000 ms drops the swallowed key and releases the held one, unrecorded",
       KeyState().held(vk::left_windows, pc, t0).swallowed(vk::tab, t0), pause_at(t0 + 2000),
       {up(pc, vk::left_windows, false)}, KeyState()},
      {"only the quiet ones",
       KeyState().held(vk::left_windows, pc, t0).held(vk::tab, pc, t0 + 1500).swallowed(vk::escape, t0 + 1).swallowed(vk::f4, t0),
       pause_at(t0 + 2000), {up(pc, vk::left_windows, false)},
       KeyState().held(vk::tab, pc, t0 + 1500).swallowed(vk::escape, t0 + 1)},
      {"a time later than now counts as no time ago",
       KeyState().held(vk::left_windows, pc, t0 + 5000).swallowed(vk::tab, t0 + 5000), pause_at(t0), {},
       KeyState().held(vk::left_windows, pc, t0 + 5000).swallowed(vk::tab, t0 + 5000)},
  });
}

// Withdrawing releases the window's own keys and swallows them only if some window is focused.
// Losing focus releases every key when the window was the focused one or none is focused,
// otherwise just that window's keys. Closing the focused window sends its own keys first: the left
// Windows key goes up before Tab, so Tab's key-up has metaKey false, whereas on a plain focus loss
// Tab goes first with it true. Keys swallowed earlier keep their old time throughout.
TEST(FocusAndRequestReleases, SendKeyUpsAndSwallowWhatFollows) {
  auto withdraw = [](WindowId w) { return [=](KeyboardState& s, KeyReleases& out) { withdraw_keys(s, w, now, out); }; };
  auto lose = [](WindowId w) { return [=](KeyboardState& s, KeyReleases& out) { lose_focus(s, w, now, out); }; };
  auto close = [](WindowId w) { return [=](KeyboardState& s, KeyReleases& out) { close_window(s, w, now, out); }; };
  const KeyboardState two_windows = KeyState()
                                        .focus(pc)
                                        .keys_on({pc, other_pc})
                                        .held(vk::left_windows, pc, t0)
                                        .held(vk::tab, other_pc, t0)
                                        .swallowed(vk::escape, t0);
  run_cases({
      {"keys:off releases that window's keys and swallows the rest of them", two_windows, withdraw(pc),
       {up(pc, vk::left_windows, false)},
       KeyState().focus(pc).keys_on({other_pc}).held(vk::tab, other_pc, t0).swallowed(vk::escape, t0).swallowed(
           vk::left_windows, now)},
      {"keys:off with no window focused swallows nothing", KeyState().keys_on({pc}).held(vk::f4, pc, t0), withdraw(pc),
       {up(pc, vk::f4, false)}, KeyState()},
      {"keys:off of a window that never asked", KeyState().focus(pc).keys_on({pc}), withdraw(other_pc), {},
       KeyState().focus(pc).keys_on({pc})},
      {"the focused window loses focus: every key goes up and is swallowed", two_windows, lose(pc),
       {up(other_pc, vk::tab, true), up(pc, vk::left_windows, false)},
       KeyState()
           .keys_on({pc, other_pc})
           .swallowed(vk::escape, t0)
           .swallowed(vk::tab, now)
           .swallowed(vk::left_windows, now)},
      {"another window loses focus after this one gained it: only its keys", two_windows, lose(other_pc),
       {up(other_pc, vk::tab, true)},
       KeyState()
           .focus(pc)
           .keys_on({pc, other_pc})
           .held(vk::left_windows, pc, t0)
           .swallowed(vk::escape, t0)
           .swallowed(vk::tab, now)},
      {"focus lost with no window focused: every key", KeyState().keys_on({pc}).held(vk::space, pc, t0), lose(main_window),
       {up(pc, vk::space, false)}, KeyState().keys_on({pc}).swallowed(vk::space, now)},
      {"closing the focused window: its own keys first, then the rest", two_windows,
       close(pc), {up(pc, vk::left_windows, false), up(other_pc, vk::tab, false)},
       KeyState()
           .keys_on({other_pc})
           .swallowed(vk::escape, t0)
           .swallowed(vk::left_windows, now)
           .swallowed(vk::tab, now)},
      {"closing an unfocused window", two_windows, close(other_pc), {up(other_pc, vk::tab, true)},
       KeyState()
           .focus(pc)
           .keys_on({pc})
           .held(vk::left_windows, pc, t0)
           .swallowed(vk::escape, t0)
           .swallowed(vk::tab, now)},
  });
}

// The held keys get their key-ups but are not recorded as swallowed, and older swallowed records
// go too. The physical key-up may happen on the other desktop, where the hook does not see it, and
// a record left behind could then eat a later press. Focus and the windows that asked for keys
// stay as they were.
TEST(DesktopSwitch, ReleasesEverythingAndForgetsSwallowedKeys) {
  run_cases({
      {"held and swallowed",
       KeyState().focus(pc).keys_on({pc}).held(vk::left_windows, pc, t0).held(vk::tab, pc, t0).swallowed(vk::f4, t0),
       [](KeyboardState& s, KeyReleases& out) { switch_desktop(s, now, out); },
       {up(pc, vk::tab, true), up(pc, vk::left_windows, false)}, KeyState().focus(pc).keys_on({pc})},
      {"nothing held", KeyState().focus(pc), [](KeyboardState& s, KeyReleases& out) { switch_desktop(s, now, out); },
       {}, KeyState().focus(pc)},
  });
}

// The set names the keys Windows has down. Every held key goes up in its page either way; the set
// decides only whether Windows gets the physical key-up. A key in it is not swallowed, or an older
// swallowed record is dropped, so that its key-up gets through. A key in the set that is neither
// held nor swallowed, as Tab in the last case, has no effect.
TEST(LostHook, ReleasesEverythingAndSwallowsOnlyWhatWindowsSawUp) {
  auto lose_hook_with = [](ForwardedKeySet windows_holds) {
    return [=](KeyboardState& s, KeyReleases& out) { lose_hook(s, windows_holds, now, out); };
  };
  const KeyboardState held = KeyState().focus(pc).keys_on({pc}).held(vk::left_windows, pc, t0).held(vk::tab, pc, t0);
  run_cases({
      {"Windows saw neither key go down: both key-ups stay away from it", held, lose_hook_with({}),
       {up(pc, vk::tab, true), up(pc, vk::left_windows, false)},
       KeyState().focus(pc).keys_on({pc}).swallowed(vk::tab, now).swallowed(vk::left_windows, now)},
      {"the Windows key auto-repeated into Windows while the hook was gone: its key-up reaches Windows", held,
       lose_hook_with({vk::left_windows}), {up(pc, vk::tab, true), up(pc, vk::left_windows, false)},
       KeyState().focus(pc).keys_on({pc}).swallowed(vk::tab, now)},
      {"a swallowed key Windows now holds is swallowed no more",
       KeyState().focus(pc).keys_on({pc}).swallowed(vk::right_windows, t0).swallowed(vk::escape, t0),
       lose_hook_with({vk::right_windows}), {}, KeyState().focus(pc).keys_on({pc}).swallowed(vk::escape, t0)},
      {"nothing held", KeyState().focus(pc).keys_on({pc}), lose_hook_with({vk::tab}), {},
       KeyState().focus(pc).keys_on({pc})},
  });
}

// Held and swallowed keys count alike: 300 + 2000 gives 2300 for F4, and a swallowed Escape at 500
// gives 2500 although Tab is held since 700. This matches apply_pause, which lets a key go at
// exactly 2000, so a wake at the deadline finds something to release.
TEST(KeyDeadline, IsTheOldestKeyPlusThePause) {
  EXPECT_EQ(key_deadline(KeyState().focus(pc).keys_on({pc})), std::nullopt);
  EXPECT_EQ(key_deadline(KeyState().held(vk::tab, pc, 700).held(vk::f4, pc, 300)), 2300u);
  EXPECT_EQ(key_deadline(KeyState().held(vk::tab, pc, 700).swallowed(vk::escape, 500)), 2500u);
  EXPECT_EQ(key_deadline(KeyState().swallowed(vk::escape, 900)), 2900u);
}

struct HookRuleCase {
  const char* name;
  KeyboardState state;
  bool needed;
};

// The page that asked must belong to the focused window. A held or swallowed key is enough by
// itself, with no focus at all, because its key-up still has to be caught.
TEST(HookRule, NeededWhileKeysAreHeldOrSwallowedOrTheFocusedPageAsked) {
  const HookRuleCase cases[] = {
      {"nothing", KeyState(), false},
      {"focused window whose page asked", KeyState().focus(pc).keys_on({pc}), true},
      {"a page asked, another window focused", KeyState().focus(main_window).keys_on({pc}), false},
      {"a page asked, nothing focused", KeyState().keys_on({pc}), false},
      {"a held key", KeyState().held(vk::tab, pc, t0), true},
      {"a swallowed key", KeyState().swallowed(vk::tab, t0), true},
  };
  for (const auto& c : cases) EXPECT_EQ(hook_needed(c.state), c.needed) << c.name;

  // The first flag is whether the hook is needed, the second whether it is installed. Only a
  // difference between them leads to a change, so a hook is not installed twice or removed when
  // absent.
  EXPECT_EQ(hook_change(true, false), HookChange::Install);
  EXPECT_EQ(hook_change(false, true), HookChange::Remove);
  EXPECT_EQ(hook_change(true, true), HookChange::None);
  EXPECT_EQ(hook_change(false, false), HookChange::None);
}

}  // namespace
}  // namespace kestal
