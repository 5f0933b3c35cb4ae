#pragma once
// The main loop's ports that a benchmark of the loop touches only in passing, or not at all.
#include <chrono>
#include <optional>
#include <string_view>

#include "ground/app_ports.h"
#include "ground/colours.h"
#include "ground/steady_clock.h"
#include "ground/task_dialog.h"

namespace kestal::bench {

class QuietLog final : public AppLog {
 public:
  void write(std::string_view) override {}
};
class NoTaskDialogs final : public TaskDialogs {
 public:
  TaskDialogResult show_task_dialog(const TaskDialogSettings&) override { return {0, 2}; }
};
class NoShell final : public Shell {
 public:
  void open_in_browser(std::string_view) override {}
  void open_as_app(std::string_view) override {}
};
class DarkTheme final : public ThemeColours {
 public:
  Rgba web_view_ground() override { return colour::dark_ground; }
};
// The keyboard never hears of a benchmark's windows: none of them is a capturing window in front.
class NoKeys final : public WindowKeys, public KeyTimers {
 public:
  void keys_requested(WindowId, bool) override {}
  void window_focus_changed(WindowId, bool) override {}
  void window_closed(WindowId) override {}
  std::optional<std::chrono::steady_clock::time_point> next_key_deadline() override { return std::nullopt; }
  void run_key_timers() override {}
};
class NoSigninCopy final : public SigninCopyWorker {
 public:
  void start_signin_copy_worker() override {}
};
class NoUpdater final : public Updater {
 public:
  void start_update_installer(const Version&) override {}
  void record_not_now(const Version&) override {}
};
class NoTaskbar final : public Taskbar {
 public:
  void show_progress(WindowId, const TaskbarProgress&) override {}
};

}  // namespace kestal::bench
