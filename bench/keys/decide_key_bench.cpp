// Time of one key decision, p50 and p99 over single calls, since the hook procedure that
// makes it sits inside every keystroke of the desktop. Each call is timed on its own with the
// steady clock; the clock's own cost is reported beside it as clock_ns.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ground/app_ports.h"
#include "ground/steady_clock.h"
#include "keys/key_decision.h"
#include "keys/keyboard.h"

namespace {

using kestal::KeyboardState;
using kestal::KeyModifiers;
using kestal::SteadyClock;
using kestal::VirtualKey;
using kestal::WindowId;
using Clock = std::chrono::steady_clock;

constexpr WindowId pc = 0x10;
constexpr VirtualKey vk_a = 65;

KeyboardState capturing() {
  KeyboardState state;
  state.focused_window = pc;
  state.key_windows = {pc};
  return state;
}

// Times each call of `call` and reports the median and the 99th percentile in nanoseconds.
template <class Call>
void per_call(benchmark::State& state, Call call) {
  std::vector<std::int64_t> samples;
  samples.reserve(1 << 20);
  std::int64_t clock_cost = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    call();
    const auto end = Clock::now();
    if (samples.size() < samples.capacity()) samples.push_back((end - start).count());
  }
  for (int i = 0; i < 1000; ++i) {
    const auto a = Clock::now();
    const auto b = Clock::now();
    clock_cost += (b - a).count();
  }
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    return static_cast<double>(samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]);
  };
  const double ns_per_tick = 1e9 * Clock::period::num / Clock::period::den;
  state.counters["p50_ns"] = at(0.50) * ns_per_tick;
  state.counters["p99_ns"] = at(0.99) * ns_per_tick;
  state.counters["clock_ns"] = static_cast<double>(clock_cost) / 1000.0 * ns_per_tick;
}

// A key that passes on while a page captures keys: what every ordinary keystroke costs.
void decide_key_pass_on(benchmark::State& state) {
  KeyboardState keys = capturing();
  kestal::KeyTime now = 0;
  per_call(state, [&] {
    auto decision = kestal::decide_key(keys, vk_a, true, KeyModifiers{}, pc, false, ++now);
    benchmark::DoNotOptimize(decision);
  });
}
BENCHMARK(decide_key_pass_on);

// The Windows key going down and up in turn: each call builds a script.
void decide_key_capture(benchmark::State& state) {
  KeyboardState keys = capturing();
  kestal::KeyTime now = 0;
  bool down = true;
  per_call(state, [&] {
    auto decision = kestal::decide_key(keys, kestal::vk::left_windows, down, KeyModifiers{}, pc, false, ++now);
    benchmark::DoNotOptimize(decision);
    down = !down;
  });
}
BENCHMARK(decide_key_capture);

// A swallowed auto-repeat: no script.
void decide_key_swallow(benchmark::State& state) {
  KeyboardState keys;
  keys.swallowed_keys.set(kestal::vk::left_windows, 0);
  kestal::KeyTime now = 0;
  per_call(state, [&] {
    auto decision = kestal::decide_key(keys, kestal::vk::left_windows, true, KeyModifiers{}, 0, false, ++now);
    benchmark::DoNotOptimize(decision);
  });
}
BENCHMARK(decide_key_swallow);

class NoLog final : public kestal::AppLog {
 public:
  void write(std::string_view) override {}
};
class AlwaysHook final : public kestal::KeyHook {
 public:
  bool install() override { return true; }
  bool watch_raw_keys() override { return true; }
  void remove() override {}
  bool windows_holds(VirtualKey) override { return false; }
  kestal::EventTick tick() override { return ticks++; }

 private:
  kestal::EventTick ticks = 0;
};
class Watch final : public kestal::DesktopSwitchWatch {
 public:
  bool watch() override { return true; }
};
class DroppedEvents final : public kestal::KeyEventSink {
 public:
  void run_script(WindowId, std::string script) override { benchmark::DoNotOptimize(script); }
  void key_timers_changed() override {}
};

// The whole hook procedure for a captured key: lock, clock, pause rule, decision, posting.
void hook_procedure_capture(benchmark::State& state) {
  SteadyClock clock;
  DroppedEvents events;
  AlwaysHook hook;
  Watch watch;
  NoLog log;
  kestal::Keyboard keyboard{kestal::KeyboardPorts{clock, events, hook, watch, log}};
  keyboard.start();
  keyboard.window_focus_changed(pc, true);
  keyboard.keys_requested(pc, true);
  kestal::HookKeyEvent event;
  event.key = kestal::vk::left_windows;
  event.foreground = pc;
  bool down = true;
  per_call(state, [&] {
    event.down = down;
    ++event.time;
    benchmark::DoNotOptimize(keyboard.hook_procedure(event));
    down = !down;
  });
}
BENCHMARK(hook_procedure_capture);

}  // namespace

BENCHMARK_MAIN();
