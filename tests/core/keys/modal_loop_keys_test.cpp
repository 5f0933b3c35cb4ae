// Key events while a modal box or menu holds the loop thread: nothing is captured, held keys go
// up for their page, keys Windows never saw go down stay swallowed, and capture resumes after.
#include "keys/modal_loop_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/keys/key_fakes.h"
#include "core/keys/key_state_builder.h"
#include "keys/key_script.h"
#include "keys/keyboard.h"

namespace kestal {
namespace {

using test::KeyState;
using test::PostedScript;
using Kind = KeyDecision::Kind;

constexpr WindowId pc = 0x10;
constexpr WindowId other_pc = 0x20;
constexpr KeyTime t0 = 1000;
// Differs from t0 so the table can tell a key marked as swallowed by this decision (1500) from one
// that kept its earlier time (1000).
constexpr KeyTime now = 1500;

// Builds one expected release: a key-up script for the given page with the other modifier flags
// off. The tests pass meta as false even when Win itself goes up, because Win no longer counts as
// held in its own key-up.
KeyRelease up(WindowId window, VirtualKey key, bool meta) {
  return {window, key_script(KeyEventType::KeyUp, key, false, false, false, meta)};
}

TEST(ModalLoopKeys, NothingIsCapturedAndHeldKeysGoUpAsOnAFocusChange) {
  const KeyboardState capturing = KeyState().focus(pc).keys_on({pc});
  const struct {
    const char* name;
    KeyboardState before;
    VirtualKey key;
    bool down;
    // Windows' own view of the key. It decides a key-up: with false, the Win key-up is swallowed;
    // with true, the space key-up passes, or Windows would go on thinking the key is down.
    bool windows_holds;
    Kind verdict;
    // Compared in order: the row that holds Tab for 0x20 and then Escape for 0x10 expects the two
    // releases in that same order.
    std::vector<KeyRelease> releases;
    // A key held since 1000 turns into one swallowed at 1500 when another key is pressed. When the
    // event is the held key's own key-up, no mark is left behind.
    KeyboardState after;
  } cases[] = {
      {"Win in a capturing window reaches Windows", capturing, vk::left_windows, true, false, Kind::PassOn, {},
       capturing},
      {"so does Alt+Tab's Tab", capturing, vk::tab, true, false, Kind::PassOn, {}, capturing},
      {"Win held for the page goes up for it, and its own key-up stays away from Windows",
       KeyState().focus(pc).keys_on({pc}).held(vk::left_windows, pc, t0), vk::left_windows, false, false,
       Kind::Swallow, {up(pc, vk::left_windows, false)}, capturing},
      {"a key pressed while Win is held goes to Windows, and Win's repeats stay swallowed",
       KeyState().focus(pc).keys_on({pc}).held(vk::left_windows, pc, t0), vk::tab, true, false, Kind::PassOn,
       {up(pc, vk::left_windows, false)}, KeyState().focus(pc).keys_on({pc}).swallowed(vk::left_windows, now)},
      {"keys held for two pages go up for each",
       KeyState().focus(pc).keys_on({pc, other_pc}).held(vk::tab, other_pc, t0).held(vk::escape, pc, t0), vk::space,
       true, false, Kind::PassOn, {up(other_pc, vk::tab, false), up(pc, vk::escape, false)},
       KeyState().focus(pc).keys_on({pc, other_pc}).swallowed(vk::tab, now).swallowed(vk::escape, now)},
      {"a swallowed key whose repeat reached Windows lets its key-up through",
       KeyState().focus(pc).keys_on({pc}).swallowed(vk::space, t0), vk::space, false, true, Kind::PassOn, {},
       capturing},
      {"a key no page asked for is never touched", KeyState().focus(pc), vk::f4, true, false, Kind::PassOn, {},
       KeyState().focus(pc)},
  };
  for (const auto& c : cases) {
    // The decision changes the state it is given, so each row works on a copy.
    KeyboardState state = c.before;
    KeyReleases releases;
    const KeyDecision decision = decide_key_in_modal_loop(state, c.key, c.down, {}, c.windows_holds, now, releases);
    EXPECT_EQ(decision.kind, c.verdict) << c.name;
    EXPECT_TRUE(decision.script.empty()) << c.name << ": no script waits behind the box";
    EXPECT_EQ(std::vector<KeyRelease>(releases.begin(), releases.end()), c.releases) << c.name;
    EXPECT_EQ(state, c.after) << c.name;
  }
}

// Every event names pc as the foreground window, so both hook procedures see the capturing window
// in front.
HookKeyEvent key(VirtualKey code, bool down) {
  HookKeyEvent event;
  event.key = code;
  event.down = down;
  event.foreground = pc;
  return event;
}

// A box comes up over a capturing PC window while Win is held; once it closes, the window,
// still focused, captures again without being focused anew.
TEST(ModalLoopKeys, TheKeyboardCapturesAgainOnceTheBoxCloses) {
  test::KeyboardRig rig;
  rig.keyboard.start();
  rig.keyboard.window_focus_changed(pc, true);
  rig.keyboard.keys_requested(pc, true);
  // Win must really be captured here, as the rest of the test depends on a held key.
  ASSERT_EQ(rig.keyboard.hook_procedure(key(vk::left_windows, true)), HookVerdict::Swallow);
  // Drops the script of this first press, so the next take shows only what the modal loop posted.
  rig.events.take_scripts();

  EXPECT_EQ(rig.keyboard.hook_procedure_in_modal_loop(key(vk::tab, true)), HookVerdict::PassOn);
  EXPECT_EQ(rig.events.take_scripts(),
            (std::vector<PostedScript>{{pc, key_script(KeyEventType::KeyUp, vk::left_windows, false, false, false,
                                                       false)}}));
  EXPECT_EQ(rig.keyboard.hook_procedure_in_modal_loop(key(vk::tab, false)), HookVerdict::PassOn);
  // The page has already had its key-up for Win, so the real one posts nothing more; Windows never
  // saw the press, so it is kept from Windows too.
  EXPECT_EQ(rig.keyboard.hook_procedure_in_modal_loop(key(vk::left_windows, false)), HookVerdict::Swallow);
  EXPECT_TRUE(rig.events.take_scripts().empty());
  EXPECT_TRUE(rig.hook.installed) << "the hook stays for when the box closes";

  // The key-up above ended the swallowing of Win, so this counts as a new press and posts exactly
  // one script.
  EXPECT_EQ(rig.keyboard.hook_procedure(key(vk::left_windows, true)), HookVerdict::Swallow);
  EXPECT_EQ(rig.events.take_scripts().size(), 1u) << "the page gets Win again";
}

}  // namespace
}  // namespace kestal
