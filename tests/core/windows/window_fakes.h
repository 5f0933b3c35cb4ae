#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ground/app_ports.h"
#include "ground/desktop.h"
#include "ground/web_window.h"

namespace kestal::test {

// What the core did to one window; it outlives the window so tests can look after a close.
struct FakeWindowRecord {
  WindowId id = 0;
  WindowAttributes attributes;
  std::vector<std::string> titles;
  WindowGeometry geometry;
  bool focused = false;
  int raises = 0;
  std::vector<bool> full_screen_calls;
  bool destroyed = false;
};

// A window whose operations do nothing, for tests that only follow its life.
class QuietNativeWindow : public NativeWindow {
 public:
  void set_title(std::string_view) override {}
  void show_and_raise() override {}
  WindowGeometry geometry() const override { return {}; }
  bool has_focus() const override { return false; }
  void set_full_screen(bool) override {}
};

class FakeNativeWindow final : public NativeWindow {
 public:
  explicit FakeNativeWindow(WindowId id) : record_(std::make_shared<FakeWindowRecord>()) { record_->id = id; }
  explicit FakeNativeWindow(std::shared_ptr<FakeWindowRecord> record) : record_(std::move(record)) {}
  ~FakeNativeWindow() override { record_->destroyed = true; }

  WindowId id() const override { return record_->id; }
  void set_title(std::string_view title) override { record_->titles.emplace_back(title); }
  void show_and_raise() override {
    ++record_->raises;
    record_->geometry.minimized = false;
  }
  WindowGeometry geometry() const override { return record_->geometry; }
  bool has_focus() const override { return record_->focused; }
  void set_full_screen(bool on) override {
    record_->full_screen_calls.push_back(on);
    record_->geometry.full_screen = on;
  }

 private:
  std::shared_ptr<FakeWindowRecord> record_;
};

inline WebWindow fake_window(WindowId id) {
  WebWindow made;
  made.window = std::make_unique<FakeNativeWindow>(id);
  return made;
}

// Windows get ids 101, 102, ... in creation order; every one is remembered.
class FakeDesktop final : public Desktop {
 public:
  MadeWindow create_window(const WindowAttributes& attributes) override {
    if (refuse) return WindowError{*refuse};
    auto record = std::make_shared<FakeWindowRecord>();
    record->id = next_id++;
    record->attributes = attributes;
    windows.push_back(record);
    return std::make_unique<FakeNativeWindow>(record);
  }
  std::vector<MonitorRect> monitors() override { return screens; }
  PrimaryMonitor primary_monitor() override { return primary; }

  std::shared_ptr<FakeWindowRecord> window(WindowId id) const {
    for (const auto& w : windows) {
      if (w->id == id) return w;
    }
    return nullptr;
  }

  std::optional<std::string> refuse;
  std::vector<MonitorRect> screens{{0, 0, 1920, 1080}};
  PrimaryMonitor primary{1920, 1080, 1};
  WindowId next_id = 101;
  std::vector<std::shared_ptr<FakeWindowRecord>> windows;
};

// Every call the windows made into the keyboard capture, as "requested 101 on" and so on.
class FakeWindowKeys final : public WindowKeys {
 public:
  void keys_requested(WindowId window, bool on) override {
    calls.push_back("requested " + std::to_string(window) + (on ? " on" : " off"));
  }
  void window_focus_changed(WindowId window, bool focused) override {
    calls.push_back("focus " + std::to_string(window) + (focused ? " on" : " off"));
  }
  void window_closed(WindowId window) override { calls.push_back("closed " + std::to_string(window)); }
  std::vector<std::string> calls;
};

// The theme's ground for web views; counts the reads, since each web view reads it afresh.
class FakeThemeColours final : public ThemeColours {
 public:
  Rgba web_view_ground() override {
    ++reads;
    return ground;
  }
  Rgba ground = colour::dark_ground;
  int reads = 0;
};

}  // namespace kestal::test
