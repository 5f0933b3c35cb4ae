// The hook procedure runs inside every keystroke of the desktop while it is installed, so it
// must allocate nothing but the scripts it posts. This program counts the allocations of the
// hook procedure by replacing the global allocation functions; it is a program of its own so
// that the replacement touches no other test.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "core/fakes.h"
#include "core/keys/key_fakes.h"
#include "ground/event_queue.h"
#include "keys/keyboard.h"
#include "keys/loop_key_events.h"

#if defined(__GNUC__) && !defined(__clang__)
// GCC takes malloc and free behind replaced allocation functions for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
bool counting = false;
int allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kestal {
namespace {

using namespace std::chrono_literals;

constexpr WindowId pc = 0x10;
constexpr WindowId main_window = 0x30;

// Keeps what is posted in room made beforehand, so that only the keyboard's own allocations
// are counted.
class PreparedKeyEvents final : public KeyEventSink {
 public:
  void run_script(WindowId, std::string script) override { scripts[posted++ % scripts.size()] = std::move(script); }
  void key_timers_changed() override { ++timers_changed; }
  std::array<std::string, 16> scripts;
  std::size_t posted = 0;
  int timers_changed = 0;
};

struct Rig {
  test::ManualClock clock;
  PreparedKeyEvents events;
  test::FakeKeyHook hook;
  test::FakeDesktopSwitchWatch switches;
  test::RecordingLog log;
  Keyboard keyboard{KeyboardPorts{clock, events, hook, switches, log}};

  Rig() {
    keyboard.start();
    keyboard.window_focus_changed(pc, true);
    keyboard.keys_requested(pc, true);
  }
  int allocations_of(VirtualKey key, bool down, bool injected = false, bool alt = false) {
    HookKeyEvent event;
    event.key = key;
    event.down = down;
    event.injected = injected;
    event.alt_down = alt;
    event.foreground = pc;
    allocations = 0;
    counting = true;
    keyboard.hook_procedure(event);
    counting = false;
    return allocations;
  }
};

TEST(HookAllocations, OnlyTheScriptsItPosts) {
  Rig rig;
  EXPECT_EQ(rig.allocations_of(65, true), 0) << "a key that passes on";
  EXPECT_EQ(rig.allocations_of(vk::left_windows, true, true), 0) << "an injected key";
  EXPECT_EQ(rig.allocations_of(vk::left_windows, true), 1) << "a captured key-down";
  EXPECT_EQ(rig.allocations_of(vk::left_windows, true), 1) << "its auto-repeat";
  EXPECT_EQ(rig.allocations_of(vk::tab, true, false, true), 1) << "Alt+Tab while Win is held";
  EXPECT_EQ(rig.allocations_of(65, true), 0) << "another key while keys are held";
  EXPECT_EQ(rig.allocations_of(vk::tab, false), 1) << "a held key's key-up";

  rig.keyboard.window_focus_changed(main_window, true);
  rig.keyboard.window_focus_changed(pc, false);
  EXPECT_EQ(rig.allocations_of(vk::left_windows, true), 0) << "a swallowed auto-repeat";
  EXPECT_EQ(rig.allocations_of(vk::left_windows, false), 0) << "a swallowed key-up, asking for the hook's removal";
  EXPECT_EQ(rig.events.timers_changed, 1);
}

TEST(HookAllocations, KeysReleasedByThePauseCostOneScriptEach) {
  Rig rig;
  rig.allocations_of(vk::left_windows, true);
  rig.allocations_of(vk::f4, true, false, true);
  rig.clock.advance(2500ms);
  EXPECT_EQ(rig.allocations_of(65, true), 2);
}

TEST(HookAllocations, PostingThroughTheLoopsQueueReusesItsRoom) {
  auto queue = std::make_shared<EventQueue>([] {});
  LoopKeyEvents events{EventProxy(queue)};
  std::array<std::string, 8> scripts;
  for (auto& script : scripts) script.assign(200, 'x');  // longer than any small-string buffer
  // The first rounds make the room; later ones, posting and taking as the loop does, reuse it.
  for (int round = 0; round < 3; ++round) {
    events.run_script(pc, scripts[0]);
    events.key_timers_changed();
    while (queue->take()) {
    }
  }
  allocations = 0;
  counting = true;
  for (int round = 0; round < 4; ++round) {
    events.run_script(pc, std::move(scripts[static_cast<std::size_t>(round)]));
    events.key_timers_changed();
    counting = false;
    while (queue->take()) {
    }
    counting = true;
  }
  counting = false;
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace kestal
