/*
 * Drives a Keyboard through fakes for its clock, hook, event sink, desktop watch and log, then
 * checks what came out of them. Calls on the keyboard change which window is focused, which pages
 * want keys and which keys are held or swallowed. The results show up as posted key scripts, hook
 * install and remove counts, timer notices and log lines. Time stands still unless a test moves
 * it, and deadlines take effect when run_key_timers or the hook procedure next runs. Posted
 * scripts pile up until take_scripts drains them, so tests drain the setup's scripts before the
 * step they check. The last two tests cover MsClock and LoopKeyEvents on their own.
 */
#include "keys/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <variant>
#include <vector>

#include "ground/event_queue.h"
#include "core/keys/key_fakes.h"
#include "keys/key_script.h"
#include "keys/loop_key_events.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using test::PostedScript;

constexpr WindowId pc = 0x10;
constexpr WindowId main_window = 0x30;

// Alt, the injected flag and the hook code keep their defaults here; tests that need them set them
// on the returned event. The stamp matters only to tests that compare hook events with raw input.
HookKeyEvent key(VirtualKey code, bool down, WindowId foreground = pc, EventTick stamp = 0) {
  HookKeyEvent event;
  event.key = code;
  event.down = down;
  event.foreground = foreground;
  event.time = stamp;
  return event;
}

// Builds the expected post with the same key_script the test includes, so these tests check which
// key events are sent and not the script text. alt and meta describe the modifiers after the
// event: Win going down has meta true, Win going up has it false.
PostedScript script(WindowId window, KeyEventType type, VirtualKey code, bool alt, bool meta) {
  return {window, key_script(type, code, false, alt, false, meta)};
}

// Each test gets a fresh rig that is already started. Tests that need an unstarted keyboard,
// refused ports or several keyboards build their own.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.keyboard.start(); }
  // A PC window in front and focused, whose page asked for keys.
  void capture() {
    // Neither call is enough alone. Focus comes first here, so the hook goes in during the second
    // call.
    rig.keyboard.window_focus_changed(pc, true);
    rig.keyboard.keys_requested(pc, true);
  }
  // Swallow keeps the event from Windows, PassOn lets Windows have it too.
  HookVerdict hook(HookKeyEvent event) { return rig.keyboard.hook_procedure(event); }
  // The clock and the system's tick count move together.
  void advance(std::chrono::milliseconds by) {
    // Deadlines run on the clock, while hook and raw input stamps are compared with the tick
    // count. Moving only one would make fresh stamps look old or early. The cast keeps the low
    // bits, so the count wraps as the system's does.
    rig.clock.advance(by);
    rig.hook.ticks += static_cast<EventTick>(by.count());
  }
  // Raw input reports an ordinary key.
  void raw(EventTick stamp) { rig.keyboard.raw_key({stamp, 0x1E, 65}); }

  test::KeyboardRig rig;
};

// Before start() there is no state to inspect, and the focus and the request made here are not
// acted on: even a Windows key passes on.
TEST(KeyboardBeforeStart, DoesNothing) {
  test::KeyboardRig rig;
  rig.keyboard.window_focus_changed(pc, true);
  rig.keyboard.keys_requested(pc, true);
  EXPECT_EQ(rig.keyboard.hook_procedure(key(vk::left_windows, true)), HookVerdict::PassOn);
  rig.keyboard.run_key_timers();
  rig.keyboard.desktop_switched();
  EXPECT_FALSE(rig.hook.installed);
  EXPECT_EQ(rig.hook.install_calls, 0);
  EXPECT_TRUE(rig.events.scripts.empty());
  EXPECT_EQ(rig.keyboard.next_key_deadline(), std::nullopt);
  EXPECT_EQ(rig.keyboard.inspect(), std::nullopt);
  EXPECT_EQ(rig.switches.calls, 0);
}

// The second start() must add neither another log line nor, as the accepted rig shows for one
// call, more than one watch.
TEST(KeyboardStart, LogsARefusedDesktopSwitchWatchOnce) {
  test::KeyboardRig refused;
  refused.switches.refuse = true;
  refused.keyboard.start();
  refused.keyboard.start();
  EXPECT_EQ(refused.log.lines, std::vector<std::string>{keys_text::desktop_switch_refused});

  test::KeyboardRig accepted;
  accepted.keyboard.start();
  EXPECT_EQ(accepted.switches.calls, 1);
  EXPECT_TRUE(accepted.log.lines.empty());
}

// Installing needs both the focus and the request of the same window. Lines go in at the first and
// second focus gain, and out at the focus loss and the withdrawn request, giving two of each.
// Focusing main_window, which never asked, adds none.
TEST_F(KeyboardTest, InstallsTheHookOnlyWhileTheFocusedPageAsksForKeys) {
  rig.keyboard.keys_requested(pc, true);
  EXPECT_FALSE(rig.hook.installed) << "asked, but not focused";
  rig.keyboard.window_focus_changed(pc, true);
  EXPECT_TRUE(rig.hook.installed);
  rig.keyboard.window_focus_changed(pc, false);
  EXPECT_FALSE(rig.hook.installed);
  rig.keyboard.window_focus_changed(pc, true);
  EXPECT_TRUE(rig.hook.installed);
  rig.keyboard.keys_requested(pc, false);
  EXPECT_FALSE(rig.hook.installed);
  rig.keyboard.window_focus_changed(main_window, true);
  EXPECT_FALSE(rig.hook.installed);
  EXPECT_EQ(rig.hook.install_calls, 2);
  EXPECT_EQ(rig.hook.remove_calls, 2);
}

// Unlike refused raw input, a refused hook is logged at each failed try. The focus call in
// capture() makes no try because no page has asked yet, so capture() logs one line.
TEST_F(KeyboardTest, ARefusedHookIsLoggedAndTriedAgainByTheNextOperation) {
  rig.hook.refuse = true;
  capture();
  EXPECT_EQ(rig.log.lines, std::vector<std::string>{keys_text::hook_refused});
  // No deadline is due here; running the timers still retries, because the hook is wanted and
  // missing.
  rig.keyboard.run_key_timers();
  EXPECT_EQ(rig.log.lines, (std::vector<std::string>{keys_text::hook_refused, keys_text::hook_refused}));
  rig.hook.refuse = false;
  rig.keyboard.run_key_timers();
  EXPECT_TRUE(rig.hook.installed);
  EXPECT_EQ(rig.log.lines.size(), 2u);
}

// The second key-down is an auto-repeat and goes to the page as another KeyDown. The script's meta
// flag follows the key itself: true while Win is down, false in its own KeyUp.
TEST_F(KeyboardTest, HookForwardsWindowsKeyToThePage) {
  capture();
  EXPECT_EQ(hook(key(vk::left_windows, true)), HookVerdict::Swallow);
  EXPECT_EQ(hook(key(vk::left_windows, true)), HookVerdict::Swallow);
  EXPECT_EQ(hook(key(vk::left_windows, false)), HookVerdict::Swallow);
  EXPECT_EQ(rig.events.take_scripts(), (std::vector<PostedScript>{
                                           script(pc, KeyEventType::KeyDown, vk::left_windows, false, true),
                                           script(pc, KeyEventType::KeyDown, vk::left_windows, false, true),
                                           script(pc, KeyEventType::KeyUp, vk::left_windows, false, false),
                                       }));
  EXPECT_EQ(rig.events.timers_changed, 0) << "the hook is still needed";
}

// Alt passes on so that Windows keeps a correct view of it, and no script is posted for it. Tab is
// taken only when it goes down with Alt.
TEST_F(KeyboardTest, AltTabReachesThePageButAltReachesWindowsToo) {
  capture();
  HookKeyEvent alt_down = key(164, true);
  alt_down.alt_down = true;
  HookKeyEvent tab_down = key(vk::tab, true);
  tab_down.alt_down = true;
  EXPECT_EQ(hook(alt_down), HookVerdict::PassOn);
  EXPECT_EQ(hook(tab_down), HookVerdict::Swallow);
  // This event carries no Alt flag, yet it is swallowed because its key-down was. Passing it on
  // would give Windows a key-up without a key-down.
  EXPECT_EQ(hook(key(vk::tab, false)), HookVerdict::Swallow);
  EXPECT_EQ(hook(key(164, false)), HookVerdict::PassOn);
  EXPECT_EQ(hook(key(vk::tab, true)), HookVerdict::PassOn) << "plain Tab";
  EXPECT_EQ(rig.events.take_scripts(), (std::vector<PostedScript>{
                                           script(pc, KeyEventType::KeyDown, vk::tab, true, false),
                                           script(pc, KeyEventType::KeyUp, vk::tab, false, false),
                                       }));
}

// Right Win is held for the page first, so the injected key-ups in the loop have something they
// could wrongly release. Left Win covers the case of a key that is not held.
TEST_F(KeyboardTest, InjectedEventsAndOtherHookCodesPassUntouched) {
  capture();
  rig.keyboard.hook_procedure(key(vk::right_windows, true));
  rig.events.take_scripts();
  // Comparing whole snapshots catches a change in any inspected part of the state, even one that
  // posts no script.
  const auto before = rig.keyboard.inspect();
  rig.clock.advance(5s);  // a pause that an injected event must not apply either
  for (bool down : {true, false}) {
    for (VirtualKey code : {vk::left_windows, vk::right_windows}) {
      HookKeyEvent injected = key(code, down);
      injected.injected = true;
      EXPECT_EQ(hook(injected), HookVerdict::PassOn);
      HookKeyEvent other_code = key(code, down);
      other_code.code = 3;  // HC_NOREMOVE
      EXPECT_EQ(hook(other_code), HookVerdict::PassOn);
    }
  }
  EXPECT_EQ(rig.keyboard.inspect(), before);
  EXPECT_TRUE(rig.events.scripts.empty());
}

// Withdrawing the request sends the page its KeyUp at once and moves the key from held to
// swallowed. The hook must outlive the request until the real key-up, or Windows would see a
// key-up whose key-down it never got.
TEST_F(KeyboardTest, WithdrawnKeysAreSwallowedUntilTheirKeyUpThenTheHookGoes) {
  capture();
  hook(key(vk::left_windows, true));
  rig.events.take_scripts();
  rig.keyboard.keys_requested(pc, false);
  EXPECT_EQ(rig.events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyUp, vk::left_windows, false, false)});
  EXPECT_TRUE(rig.hook.installed) << "the key-up is still to be swallowed";
  // An auto-repeat of a swallowed key stays hidden from Windows and from the page, and does not
  // end the swallowing.
  EXPECT_EQ(hook(key(vk::left_windows, true)), HookVerdict::Swallow);
  EXPECT_EQ(rig.events.timers_changed, 0);
  EXPECT_EQ(hook(key(vk::left_windows, false)), HookVerdict::Swallow);
  EXPECT_TRUE(rig.events.scripts.empty());
  EXPECT_EQ(rig.events.timers_changed, 1) << "the event loop must remove the hook";
  EXPECT_TRUE(rig.hook.installed) << "the hook procedure never removes the hook itself";
  // Removal happens here, on the event loop, after the notice the hook procedure sent.
  rig.keyboard.run_key_timers();
  EXPECT_FALSE(rig.hook.installed);
}

// Tab's code is lower than left Win's, so Tab goes up first. Its KeyUp still has meta true because
// Win is released after it; Win's own KeyUp then has meta false.
TEST_F(KeyboardTest, FocusLossReleasesHeldKeysInAscendingOrderAndSwallowsTheirKeyUps) {
  capture();
  hook(key(vk::left_windows, true));
  HookKeyEvent tab = key(vk::tab, true);
  tab.alt_down = true;
  hook(tab);
  rig.events.take_scripts();
  rig.keyboard.window_focus_changed(pc, false);
  EXPECT_EQ(rig.events.take_scripts(), (std::vector<PostedScript>{
                                           script(pc, KeyEventType::KeyUp, vk::tab, false, true),
                                           script(pc, KeyEventType::KeyUp, vk::left_windows, false, false),
                                       }));
  EXPECT_EQ(hook(key(vk::left_windows, false, main_window)), HookVerdict::Swallow)
      << "Windows never saw this key go down";
  EXPECT_EQ(hook(key(vk::tab, false, main_window)), HookVerdict::Swallow);
  // One notice for two keys: the hook is still needed after Win goes up and becomes unneeded only
  // with Tab.
  EXPECT_EQ(rig.events.timers_changed, 1);
  rig.keyboard.run_key_timers();
  EXPECT_FALSE(rig.hook.installed);
}

TEST_F(KeyboardTest, ClosingTheWindowReleasesItsKeysBeforeItGoes) {
  capture();
  hook(key(vk::right_windows, true));
  rig.events.take_scripts();
  // The KeyUp must be posted for pc while it is still known. Afterwards pc is neither focused nor
  // listed as wanting keys, but its key stays on the swallow list.
  rig.keyboard.window_closed(pc);
  EXPECT_EQ(rig.events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyUp, vk::right_windows, false, false)});
  EXPECT_EQ(rig.keyboard.inspect()->key_windows, std::vector<WindowId>{});
  EXPECT_EQ(rig.keyboard.inspect()->focused_window, std::nullopt);
  EXPECT_EQ(hook(key(vk::right_windows, false, main_window)), HookVerdict::Swallow)
      << "Windows never saw this key go down";
}

// A focus loss turns held keys into swallowed ones; a desktop switch clears both sets. A key-up
// that comes later is therefore not withheld.
TEST_F(KeyboardTest, DesktopSwitchReleasesHeldKeysAndLetsTheirKeyUpsThrough) {
  capture();
  hook(key(vk::left_windows, true));
  rig.events.take_scripts();
  rig.keyboard.desktop_switched();
  EXPECT_EQ(rig.events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyUp, vk::left_windows, false, false)});
  EXPECT_TRUE(rig.keyboard.inspect()->held_keys.empty());
  EXPECT_TRUE(rig.keyboard.inspect()->swallowed_keys.empty());
}

// A held key is released when no event for it arrives for 2000 ms. The limit is inclusive: nothing
// happens at 1999 ms, the KeyUp goes out at 2000 ms.
TEST_F(KeyboardTest, KeyDeadlineWakesTheLoopToReleaseAQuietKey) {
  capture();
  EXPECT_EQ(rig.keyboard.next_key_deadline(), std::nullopt);
  // Starting 250 ms away from the rig's initial time shows that the deadline counts from the key
  // press and not from the start.
  const auto pressed = rig.clock.at + 250ms;
  rig.clock.at = pressed;
  hook(key(vk::left_windows, true));
  rig.events.take_scripts();
  EXPECT_EQ(rig.keyboard.next_key_deadline(), pressed + 2000ms);

  rig.clock.at = pressed + 1999ms;
  rig.keyboard.run_key_timers();
  EXPECT_TRUE(rig.events.scripts.empty());
  rig.clock.at = pressed + 2000ms;
  rig.keyboard.run_key_timers();
  EXPECT_EQ(rig.events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyUp, vk::left_windows, false, false)});
  EXPECT_EQ(rig.keyboard.next_key_deadline(), std::nullopt);
  EXPECT_TRUE(rig.hook.installed) << "the page still asks for keys";
}

// Withdrawing and renewing the request leaves Win swallowed but no longer held. The hook procedure
// must drop quiet keys before it looks at the new event, or this key-up would still be swallowed.
TEST_F(KeyboardTest, TheHookAppliesThePauseBeforeDecidingAndAsksForRemovalWhenDone) {
  capture();
  hook(key(vk::left_windows, true));
  rig.keyboard.keys_requested(pc, false);
  rig.keyboard.keys_requested(pc, true);
  rig.keyboard.window_focus_changed(main_window, true);  // gained before pc reports the loss
  rig.events.take_scripts();
  rig.clock.advance(3s);
  // The swallowed key has gone quiet: its key-up now passes, and nothing needs the hook.
  EXPECT_EQ(hook(key(vk::left_windows, false, main_window)), HookVerdict::PassOn);
  EXPECT_EQ(rig.events.timers_changed, 1);
}

// Six rounds of 500 ms make 3 s of typing with no long gap. Quiet time has to count per key: if
// the typed key also refreshed Win, its stale entry would swallow the next real press without
// telling the page.
TEST_F(KeyboardTest, ASwallowedKeyWhoseKeyUpWentUnseenExpiresWhileThePersonTypes) {
  capture();
  hook(key(vk::left_windows, true));
  rig.keyboard.keys_requested(pc, false);
  rig.keyboard.keys_requested(pc, true);
  rig.events.take_scripts();
  // The Windows key's key-up never reaches the hook; other keys keep coming.
  for (int i = 0; i < 6; ++i) {
    rig.clock.advance(500ms);
    EXPECT_EQ(hook(key(65, true)), HookVerdict::PassOn);
    EXPECT_EQ(hook(key(65, false)), HookVerdict::PassOn);
  }
  EXPECT_TRUE(rig.keyboard.inspect()->swallowed_keys.empty());
  EXPECT_EQ(hook(key(vk::left_windows, true)), HookVerdict::Swallow);
  EXPECT_EQ(rig.events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyDown, vk::left_windows, false, true)})
      << "the next press reaches the page";
}

// The third argument says whether the page wants keys, the fourth whether its window has the focus
// now. Passing both covers a focus gain that came before the request.
TEST_F(KeyboardTest, APageAskingAfterItsWindowGainedFocusCountsAsFocused) {
  page_asked_for_keys(rig.keyboard, pc, true, true);
  EXPECT_TRUE(rig.hook.installed);
  EXPECT_EQ(rig.keyboard.inspect()->focused_window, pc);
  // An unfocused window may ask without taking the focus from pc.
  page_asked_for_keys(rig.keyboard, main_window, true, false);
  EXPECT_EQ(rig.keyboard.inspect()->focused_window, pc);
  page_asked_for_keys(rig.keyboard, pc, false, true);
  EXPECT_FALSE(rig.hook.installed);
}

// The failure comes from posting the KeyUp during the focus loss. The exception stays inside the
// keyboard, which drops its state and from then on behaves as it does before start(): later focus
// and desktop calls do not revive it.
TEST_F(KeyboardTest, AFailedOperationPoisonsTheState) {
  capture();
  hook(key(vk::left_windows, true));
  rig.events.take_scripts();
  rig.events.throw_on_script = true;
  rig.keyboard.window_focus_changed(pc, false);
  rig.events.throw_on_script = false;
  EXPECT_EQ(rig.keyboard.inspect(), std::nullopt);
  EXPECT_EQ(rig.keyboard.next_key_deadline(), std::nullopt);
  EXPECT_EQ(hook(key(vk::left_windows, true)), HookVerdict::PassOn);
  rig.keyboard.window_focus_changed(pc, true);
  rig.keyboard.desktop_switched();
  EXPECT_TRUE(rig.events.scripts.empty());
}

// Raw input should report what the hook also saw, so it serves as a check that the hook is alive.
// Reports are compared by stamp, and injected hook events count for this although they are
// otherwise ignored.
TEST_F(KeyboardTest, RawInputOfEventsTheHookAlsoSawChangesNothing) {
  capture();
  advance(1s);
  const EventTick t = rig.hook.ticks;
  hook(key(65, true, pc, t));
  raw(t);
  HookKeyEvent typed = key(66, true, pc, t + 1);
  typed.injected = true;  // an on-screen keyboard's key reaches raw input too
  hook(typed);
  hook(key(65, false, pc, t + 2));
  advance(100ms);
  raw(t + 1);
  advance(1s);  // the loop was busy between the hook and the raw input
  // This report arrives 1.1 s after the hook saw the release and is stamped 8 ms later than it;
  // neither delay may count against the hook.
  raw(t + 2 + 8);  // raw input's stamp may be a little later than the hook's
  EXPECT_EQ(rig.keyboard.next_key_deadline(), std::nullopt);
  EXPECT_EQ(rig.events.timers_changed, 0);
  advance(5s);
  rig.keyboard.run_key_timers();
  EXPECT_TRUE(rig.log.lines.empty());
  EXPECT_EQ(rig.hook.install_calls, 1);
}

// Two raw reports without matching hook events start a grace period. If the hook stays silent to
// its end, it is logged as lost, removed and installed again, and keys held for the page are
// released.
TEST_F(KeyboardTest, AHookTheSystemRemovedIsInstalledAgainAndItsHeldKeysGoUp) {
  capture();
  advance(1s);
  const EventTick t = rig.hook.ticks;
  hook(key(vk::left_windows, true, pc, t));
  raw(t);
  rig.events.take_scripts();
  advance(300ms);  // the system dropped the hook; raw input still reports keys
  raw(t + 300);
  EXPECT_EQ(rig.events.timers_changed, 0) << "one report is no stream of them";
  advance(100ms);
  raw(t + 400);
  EXPECT_EQ(rig.events.timers_changed, 1) << "the loop must wake to look at the hook";
  const auto due = rig.clock.at + std::chrono::milliseconds(hook_watch_grace_ms);
  // Left Win has its own quiet deadline at t + 2000. The grace period ends earlier, so that is the
  // one the loop is given.
  EXPECT_EQ(rig.keyboard.next_key_deadline(), due);
  advance(100ms);
  raw(t + 500);
  EXPECT_EQ(rig.events.timers_changed, 1);
  // Further reports neither move the deadline nor wake the loop again; otherwise steady typing
  // could put the recovery off without end.
  EXPECT_EQ(rig.keyboard.next_key_deadline(), due);

  // Moves exactly to the deadline, which is already enough to trigger the recovery. The cast is
  // needed because the clock's duration can be finer than milliseconds.
  advance(std::chrono::duration_cast<std::chrono::milliseconds>(due - rig.clock.at));
  rig.keyboard.run_key_timers();
  EXPECT_EQ(rig.log.lines, std::vector<std::string>{keys_text::hook_lost});
  // The old hook is removed even though the system had dropped it, so the keyboard never counts
  // two as installed.
  EXPECT_EQ(rig.hook.remove_calls, 1);
  EXPECT_EQ(rig.hook.install_calls, 2);
  EXPECT_TRUE(rig.hook.installed);
  EXPECT_EQ(rig.events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyUp, vk::left_windows, false, false)});
  // Windows never saw the key-down, so the key-up the new hook sees stays away from it.
  const EventTick installed = rig.hook.ticks;
  EXPECT_EQ(hook(key(vk::left_windows, false, pc, installed + 40)), HookVerdict::Swallow);
  EXPECT_TRUE(rig.events.scripts.empty());

  // Raw input the loop gets only now, but stamped before the new hook, raises no alarm.
  raw(installed - 20);
  raw(installed - 10);
  advance(1s);
  rig.keyboard.run_key_timers();
  EXPECT_EQ(rig.keyboard.next_key_deadline(), std::nullopt);
  EXPECT_EQ(rig.log.lines.size(), 1u) << "logged once";
}

// The recovery asks the system which held keys Windows believes are down. Such a key is released
// for the page but not swallowed, since swallowing its key-up would leave it stuck down in
// Windows.
TEST_F(KeyboardTest, AKeyThatRepeatedIntoWindowsWhileTheHookWasGoneGoesUpInWindowsToo) {
  capture();
  advance(1s);
  const EventTick t = rig.hook.ticks;
  hook(key(vk::left_windows, true, pc, t));
  rig.events.take_scripts();
  // The hook is gone; the auto-repeats reach Windows, which now holds the key down.
  rig.hook.windows_down.insert(vk::left_windows);
  advance(600ms);
  raw(t + 500);
  raw(t + 533);
  advance(1s);
  rig.keyboard.run_key_timers();
  EXPECT_EQ(rig.log.lines, std::vector<std::string>{keys_text::hook_lost});
  EXPECT_EQ(rig.events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyUp, vk::left_windows, false, false)});
  EXPECT_TRUE(rig.keyboard.inspect()->swallowed_keys.empty());

  // Neither the further auto-repeats nor the key-up are taken from Windows.
  const EventTick now = rig.hook.ticks;
  // This passes although the page is focused and wants keys: the key belongs to Windows until its
  // key-up.
  EXPECT_EQ(hook(key(vk::left_windows, true, pc, now)), HookVerdict::PassOn);
  EXPECT_EQ(hook(key(vk::left_windows, false, pc, now)), HookVerdict::PassOn);
  // Mirrors Windows having received the key-up that was just passed on.
  rig.hook.windows_down.erase(vk::left_windows);
  EXPECT_TRUE(rig.events.scripts.empty());

  // The next press, which Windows has not seen, goes to the page again.
  EXPECT_EQ(hook(key(vk::left_windows, true, pc, now)), HookVerdict::Swallow);
  EXPECT_EQ(rig.events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyDown, vk::left_windows, false, true)});
}

// The tick count starts 700 below its maximum, so after one second t is 299. Stamps must compare
// correctly across that wrap, or the reports after it would be judged against the wrong side of
// the install time.
TEST_F(KeyboardTest, RawInputTheHookCouldNotSeeOrAnsweredLaterRaisesNoAlarm) {
  // A living hook: whatever raw input reports, the hook keeps seeing key events.
  const EventTick t0 = 0xFFFFFFFFu - 700;  // the tick count wraps on the way
  rig.hook.ticks = t0;
  capture();
  advance(1s);
  const EventTick t = rig.hook.ticks;
  hook(key(vk::left_windows, true, pc, t));
  rig.keyboard.raw_key({t, 0x5B, vk::left_windows});
  // Too many keys down: an overrun, then a key without a virtual-key code.
  advance(400ms);
  // Overrun reports and keys with code 255 have no ordinary key event to match, so four of them in
  // a row must not count as missed.
  rig.keyboard.raw_key({t + 300, keyboard_overrun_make_code, 0});
  rig.keyboard.raw_key({t + 330, keyboard_overrun_make_code, 0});
  rig.keyboard.raw_key({t + 360, 0x6F, 255});
  rig.keyboard.raw_key({t + 390, 0x6F, 255});
  // An auto-repeat the hook was too slow for, among others it saw.
  advance(400ms);
  raw(t + 800);
  advance(33ms);
  // A hook event newer than the unmatched report at t + 800 proves the hook alive and clears the
  // suspicion. It also refreshes Win, which is why Win is still held one second later.
  hook(key(vk::left_windows, true, pc, t + 833));
  raw(t + 833);
  advance(1s);
  rig.keyboard.run_key_timers();
  EXPECT_TRUE(rig.log.lines.empty());
  EXPECT_EQ(rig.hook.install_calls, 1);
  EXPECT_TRUE(rig.keyboard.inspect()->held_keys.contains(vk::left_windows)) << "Win is still held for the page";
}

// Raw input can arrive before the hook reports the same events. Both reports look missed at first;
// the hook events with stamps t and t + 5 then settle them, and no deadline is left.
TEST_F(KeyboardTest, AHookThatReportsLateIsNotTakenForGone) {
  capture();
  advance(1s);
  const EventTick t = rig.hook.ticks;
  raw(t);
  raw(t + 5);
  advance(10ms);
  hook(key(65, true, pc, t));
  hook(key(65, false, pc, t + 5));
  EXPECT_EQ(rig.keyboard.next_key_deadline(), std::nullopt);
  advance(1s);
  rig.keyboard.run_key_timers();
  EXPECT_TRUE(rig.log.lines.empty());
  EXPECT_EQ(rig.hook.install_calls, 1);
}

// The window has the focus but its page never asked, so no hook is installed and unmatched reports
// mean nothing.
TEST_F(KeyboardTest, RawInputIsNotWatchedWithoutTheHook) {
  rig.keyboard.window_focus_changed(pc, true);
  advance(1s);
  raw(rig.hook.ticks - 100);
  raw(rig.hook.ticks);
  EXPECT_EQ(rig.keyboard.next_key_deadline(), std::nullopt);
  EXPECT_EQ(rig.events.timers_changed, 0);
}

// The loss is logged before the new install is tried, so both lines appear in that order. No hook
// remains, because the old one was removed first.
TEST_F(KeyboardTest, ALostHookThatCannotBeInstalledAgainIsLoggedAsRefused) {
  capture();
  advance(1s);
  raw(rig.hook.ticks - 30);
  raw(rig.hook.ticks);
  rig.hook.refuse = true;
  advance(1s);
  rig.keyboard.run_key_timers();
  EXPECT_EQ(rig.log.lines, (std::vector<std::string>{keys_text::hook_lost, keys_text::hook_refused}));
  EXPECT_FALSE(rig.hook.installed);
}

// After 25 days, 2,160,000,000 ms have passed, more than the signed limit of 2,147,483,648.
// Compared by tick alone, a new report would look older than the install and be ignored like late
// raw input. The other cases cover a short span, a wrap soon after the install and a span longer
// than a full wrap.
TEST_F(KeyboardTest, AHookLostAfterWeeksInstalledIsStillNoticed) {
  // The tick count wraps every 49.7 days and its stamps compare as signed over 24.9.
  const struct {
    const char* name;
    EventTick tick_at_install;
    std::chrono::hours installed_for;
  } cases[] = {
      {"an hour", 1000, std::chrono::hours(1)},
      {"across the wrap", 0xFFFFFFFFu - 1000, std::chrono::hours(1)},
      {"25 days", 1000, std::chrono::hours(25 * 24)},
      {"60 days", 0x80000000u, std::chrono::hours(60 * 24)},
  };
  for (const auto& c : cases) {
    test::KeyboardRig fresh;
    fresh.hook.ticks = c.tick_at_install;
    fresh.keyboard.start();
    fresh.keyboard.window_focus_changed(pc, true);
    fresh.keyboard.keys_requested(pc, true);
    fresh.clock.advance(c.installed_for);
    // The cast discards whole wraps: 60 days is 5,184,000,000 ms, which adds only 889,032,704 to
    // the count.
    fresh.hook.ticks += static_cast<EventTick>(std::chrono::milliseconds(c.installed_for).count());
    // The hook is gone; two key events reach raw input only.
    fresh.keyboard.raw_key({fresh.hook.ticks - 100, 0x1E, 65});
    fresh.keyboard.raw_key({fresh.hook.ticks, 0x1E, 65});
    fresh.clock.advance(1s);
    fresh.hook.ticks += 1000;
    fresh.keyboard.run_key_timers();
    EXPECT_EQ(fresh.log.lines, std::vector<std::string>{keys_text::hook_lost}) << c.name;
    EXPECT_EQ(fresh.hook.install_calls, 2) << c.name;
  }
}

// The raw input watch is asked for with each hook install, so two installs make two calls, but its
// refusal is logged once. Without it a lost hook goes unnoticed, while key handling is unaffected.
TEST_F(KeyboardTest, RefusedRawInputIsLoggedOnceAndTheHookStillWorks) {
  rig.hook.refuse_raw_input = true;
  capture();
  rig.keyboard.window_focus_changed(pc, false);
  capture();
  EXPECT_EQ(rig.hook.raw_watch_calls, 2);
  EXPECT_EQ(rig.log.lines, std::vector<std::string>{keys_text::raw_input_refused});
  EXPECT_EQ(hook(key(vk::left_windows, true)), HookVerdict::Swallow);

  test::KeyboardRig accepted;
  accepted.keyboard.start();
  accepted.keyboard.window_focus_changed(pc, true);
  accepted.keyboard.keys_requested(pc, true);
  EXPECT_EQ(accepted.hook.raw_watch_calls, 1);
  EXPECT_TRUE(accepted.log.lines.empty());
}

// The verdict falls back to PassOn, so a key the page could not be told about still reaches
// Windows. The exception must not leave the hook procedure, which the system calls.
TEST_F(KeyboardTest, AThrowInsideTheHookProcedurePassesTheKeyOnAndPoisonsTheState) {
  capture();
  rig.events.throw_on_script = true;  // posting the key script fails
  EXPECT_EQ(hook(key(vk::left_windows, true)), HookVerdict::PassOn);
  rig.events.throw_on_script = false;
  // A state half-changed by the failed event must never decide another key.
  EXPECT_EQ(rig.keyboard.inspect(), std::nullopt);
  EXPECT_EQ(rig.keyboard.next_key_deadline(), std::nullopt);
  EXPECT_EQ(hook(key(vk::left_windows, false)), HookVerdict::PassOn);
  rig.keyboard.window_focus_changed(pc, false);
  EXPECT_TRUE(rig.events.scripts.empty());
}

// The fakes are declared before the keyboard so that they outlive it. The desktop watch is refused
// as well, which makes start() meet the failing log first and shows that this does not poison the
// state either.
TEST(KeyboardLog, AFailingLogNeverKeepsTheKeyUpsOfARecoveryFromThePage) {
  test::ManualClock clock;
  test::RecordingKeyEvents events;
  test::FakeKeyHook hook;
  test::FakeDesktopSwitchWatch switches;
  switches.refuse = true;
  test::FailingLog log;
  log.fail = true;
  Keyboard keyboard{KeyboardPorts{clock, events, hook, switches, log}};
  keyboard.start();
  keyboard.window_focus_changed(pc, true);
  keyboard.keys_requested(pc, true);
  clock.advance(1s);
  hook.ticks += 1000;
  keyboard.hook_procedure(key(vk::left_windows, true, pc, hook.ticks));
  events.take_scripts();
  // The hook goes; raw input keeps coming; the recovery's log line fails.
  clock.advance(500ms);
  hook.ticks += 500;
  keyboard.raw_key({hook.ticks - 30, 0x5B, vk::left_windows});
  keyboard.raw_key({hook.ticks, 0x5B, vk::left_windows});
  clock.advance(1s);
  keyboard.run_key_timers();
  EXPECT_EQ(events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyUp, vk::left_windows, false, false)});
  ASSERT_TRUE(keyboard.inspect()) << "the state was poisoned";
  EXPECT_TRUE(keyboard.hook_installed());
  EXPECT_EQ(hook.install_calls, 2);
  EXPECT_TRUE(log.lines.empty());
  // The keyboard carries on: Win's key-up stays away from Windows, the next press reaches the page.
  log.fail = false;
  EXPECT_EQ(keyboard.hook_procedure(key(vk::left_windows, false, pc, hook.ticks)), HookVerdict::Swallow);
  EXPECT_EQ(keyboard.hook_procedure(key(vk::left_windows, true, pc, hook.ticks)), HookVerdict::Swallow);
  EXPECT_EQ(events.take_scripts(),
            std::vector<PostedScript>{script(pc, KeyEventType::KeyDown, vk::left_windows, false, true)});
}

// Parts of a millisecond are cut off, not rounded: 1999999 us reads as 1999. An earlier time
// returns the highest count so far, even one before the base. instant() turns a count back into a
// time from the base and is not limited by the last reading.
TEST(MsClock, CountsWholeMillisecondsAndNeverGoesBack) {
  const auto base = std::chrono::steady_clock::time_point(std::chrono::hours(5));
  MsClock clock(base);
  EXPECT_EQ(clock.read(base), 0u);
  EXPECT_EQ(clock.read(base + 1999999us), 1999u);
  EXPECT_EQ(clock.read(base + 2000ms), 2000u);
  EXPECT_EQ(clock.read(base + 1500ms), 2000u) << "a clock that stepped back";
  EXPECT_EQ(clock.read(base - 1s), 2000u);
  EXPECT_EQ(clock.read(base + 3000ms + 999999ns), 3000u);
  EXPECT_EQ(clock.instant(2500), base + 2500ms);
}

// Events must come out in the order they were posted. The queue's wake callback does nothing here
// because the test takes the events itself.
TEST(LoopKeyEvents, PostsRunScriptAndKeyTimersChanged) {
  auto queue = std::make_shared<EventQueue>([] {});
  LoopKeyEvents events{EventProxy(queue)};
  events.run_script(pc, "x()");
  events.key_timers_changed();
  auto first = queue->take();
  ASSERT_TRUE(first);
  // run points into first, so first has to stay alive while run is used.
  const auto* run = std::get_if<event::RunScript>(&std::get<ApplicationEvent>(*first));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->window, pc);
  EXPECT_EQ(run->script, "x()");
  auto second = queue->take();
  ASSERT_TRUE(second);
  EXPECT_TRUE(std::holds_alternative<event::KeyTimersChanged>(std::get<ApplicationEvent>(*second)));
  queue->close();
  events.key_timers_changed();  // dropped, not an error
}

}  // namespace
}  // namespace kestal
