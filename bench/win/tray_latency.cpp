// Times a controller change on its way to the notification area: from posting ControlChanged
// on another thread until the real NotifyIcon has set the new tooltip, through the event
// loop and the main-loop handler as the app runs them. Prints the median and 95th percentile.
//   kestal_bench_tray_latency.exe [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/event_loop.h"
#include "ground/app_ports.h"
#include "ground/app_state.h"
#include "loop/main_loop.h"
#include "idle_ports.h"
#include "tray/notify_icon.h"
#include "windows/place_store.h"
#include "windows/win_desktop.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace kestal;
using namespace kestal::bench;

// One tooltip the adapter was given: when the call came and when the adapter had set it.
struct Stamp {
  std::string text;
  Clock::time_point called;
  Clock::time_point returned;
};

// Handed from the main thread, which sets tooltips, to the thread that posts and waits.
class TooltipLog {
 public:
  void note(Stamp stamp) {
    {
      const std::lock_guard lock(mutex_);
      stamps_.push_back(std::move(stamp));
    }
    changed_.notify_all();
  }

  std::size_t count() const {
    const std::lock_guard lock(mutex_);
    return stamps_.size();
  }

  // The first tooltip after the first `seen` ones that holds `part`, or none by the deadline.
  std::optional<Stamp> wait_for(std::size_t seen, const std::string& part, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    std::optional<Stamp> found;
    changed_.wait_until(lock, deadline, [&] {
      for (std::size_t k = seen; k < stamps_.size(); ++k) {
        if (stamps_[k].text.find(part) != std::string::npos) {
          found = stamps_[k];
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Stamp> stamps_;
};

// The real tray icon, with the time each tooltip reached it and was set.
class TimedTrayIcon final : public TrayIcon {
 public:
  TimedTrayIcon(std::unique_ptr<TrayIcon> inner, TooltipLog& log) : inner_(std::move(inner)), log_(log) {}

  std::optional<std::string> add() override { return inner_->add(); }
  void set_tooltip(std::string_view text) override {
    const auto called = Clock::now();
    inner_->set_tooltip(text);
    log_.note({std::string(text), called, Clock::now()});
  }
  void set_item_text(TrayItem item, std::string_view text) override { inner_->set_item_text(item, text); }
  void set_item_enabled(TrayItem item, bool enabled) override { inner_->set_item_enabled(item, enabled); }
  void show_notice(std::string_view title, std::string_view text) override { inner_->show_notice(title, text); }

 private:
  std::unique_ptr<TrayIcon> inner_;
  TooltipLog& log_;
};

// The rest of the app's ports: a controller change touches none of them, and a box would
// mean the handler took another path than the one measured.
class CountingDialogs final : public Dialogs {
 public:
  int message_box(std::optional<WindowId>, std::string_view, std::string_view, unsigned) override {
    ++shown;
    return box_button::ok;
  }
  int shown = 0;
};
class IdleService final : public LocalService {
 public:
  void start_quit_worker() override {}
  void start_disconnect_worker(const Controller&) override {}
  void start_update_request_worker() override {}
  std::shared_ptr<LocalRequests> requests() override { return nullptr; }
  const WorkerThreads& worker_threads() override { return threads; }
  WorkerTiming worker_timing() override { return {}; }
  const WorkerThreads threads{[](const char*, std::function<void()>) { return false; }, [](std::string_view) {}};
  std::optional<std::string> output_log_path() override { return std::nullopt; }
};
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p * static_cast<double>(values.size()))));
  return values[std::min(rank, values.size()) - 1];
}

struct Figures {
  std::vector<double> total;    // post until the adapter had set the tooltip
  std::vector<double> adapter;  // the adapter's own share: the notification area call
  bool lost = false;
};

// Posts one changed controller per round, as the status poller does, and waits for its tooltip.
Figures post_rounds(const EventProxy& proxy, TooltipLog& tooltips, int rounds) {
  Figures figures;
  for (int k = 0; k < rounds; ++k) {
    // Lets the loop go back to waiting, so each round includes waking it as a poller would.
    std::this_thread::sleep_for(5ms);
    const std::string name = "device " + std::to_string(k);
    const std::size_t seen = tooltips.count();
    const auto posted = Clock::now();
    proxy.post(event::ControlChanged{Controller{name, "fingerprint", "user", std::nullopt, false}});
    // Against a hang only; a round normally takes a few milliseconds.
    const auto stamp = tooltips.wait_for(seen, name + " is ", posted + 30s);
    if (!stamp) {
      figures.lost = true;
      break;
    }
    figures.total.push_back(ms(stamp->returned - posted));
    figures.adapter.push_back(ms(stamp->returned - stamp->called));
  }
  // With no window open this ends the loop, as a stop of the local service would.
  proxy.post(event::ServiceStopped{});
  return figures;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 200;

  win::EventLoop loop;
  auto made = win::NotifyIcon::create(loop.queue());
  if (auto* error = std::get_if<std::string>(&made)) {
    std::fprintf(stderr, "no tray icon: %s\n", error->c_str());
    return 1;
  }
  if (auto error = std::get<std::unique_ptr<win::NotifyIcon>>(made)->add()) {
    std::fprintf(stderr, "no tray icon: %s\n", error->c_str());
    return 1;
  }
  TooltipLog tooltips;
  AppState state;
  state.proxy = loop.proxy();
  state.tray = TrayMenu{std::make_unique<TimedTrayIcon>(
      std::move(std::get<std::unique_ptr<win::NotifyIcon>>(made)), tooltips)};
  state.service_running = ServiceState::Running;

  QuietLog log;
  CountingDialogs dialogs;
  SteadyClock clock;
  IdleService service;
  NoTaskDialogs task_dialogs;
  NoShell shell;
  DarkTheme theme;
  win::WinDesktop desktop(loop.queue());
  NoKeys keys;
  // No data folder: the benchmark never reads or writes window places.
  PlaceStore places(system_place_files(), std::nullopt, log);
  NoSigninCopy signin_copy;
  NoUpdater updater;
  NoTaskbar taskbar;
  const AppConstants constants{"0.1.45", "app.kestal.example", "account.kestal.example", "https://kestal.example",
                               "https://download.kestal.example", "", "kestal-sums-v1 "};
  AppPorts ports{.shared = {.log = log, .dialogs = dialogs, .clock = clock, .shell = shell, .constants = constants},
                 .service = {.local = service},
                 .tray = {.task_dialogs = task_dialogs, .signin_copy = signin_copy},
                 .windows = {.desktop = desktop, .keys = keys, .places = places, .theme = theme},
                 .update = {.updater = updater, .taskbar = taskbar},
                 .keys = {.timers = keys}};

  Figures figures;
  std::thread poster([&figures, &tooltips, rounds, proxy = loop.proxy()] {
    figures = post_rounds(proxy, tooltips, rounds);
  });
  loop.run([&](LoopInput input, ControlFlow& flow) { handle_loop_input(std::move(input), state, flow, ports); });
  poster.join();

  if (figures.lost || dialogs.shown > 0) {
    std::fprintf(stderr, "a controller change never reached the tooltip (round %zu of %d, %d boxes)\n",
                 figures.total.size() + 1, rounds, dialogs.shown);
    return 1;
  }
  std::printf(
      "tray tooltip after ControlChanged: median %.3f ms, 95th percentile %.3f ms (%d rounds); "
      "the notification area call alone: median %.3f ms, 95th percentile %.3f ms\n",
      percentile(figures.total, 0.5), percentile(figures.total, 0.95), rounds, percentile(figures.adapter, 0.5),
      percentile(figures.adapter, 0.95));
  return 0;
}
