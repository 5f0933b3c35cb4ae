#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_ports.h"
#include "core/fakes.h"
#include "tray/tray_menu.h"
#include "tray/tray_presentation.h"
#include "windows/web_window.h"

namespace kestal::test {

// What the notification area shows; it outlives the icon so tests can look after removal.
struct TrayScreen {
  TrayScreen() {
    for (const auto& entry : tray_menu_entries) {
      for (TrayItem item : {TrayItem::update, TrayItem::status, TrayItem::disconnect, TrayItem::start}) {
        if (entry.id == tray_item_id(item)) {
          texts[item] = std::string(entry.text);
          enabled[item] = entry.enabled;
        }
      }
    }
  }

  TrayView view() const {
    return {texts.at(TrayItem::status),     tooltip,
            texts.at(TrayItem::disconnect), enabled.at(TrayItem::disconnect),
            enabled.at(TrayItem::start),    texts.at(TrayItem::update),
            enabled.at(TrayItem::update)};
  }

  std::string tooltip{first_tooltip};
  std::map<TrayItem, std::string> texts;
  std::map<TrayItem, bool> enabled;
  int changes = 0;
  bool removed = false;
};

class FakeTrayIcon final : public TrayIcon {
 public:
  explicit FakeTrayIcon(TrayScreen& screen) : screen_(screen) {}
  ~FakeTrayIcon() override { screen_.removed = true; }
  void set_tooltip(std::string_view text) override {
    screen_.tooltip = text;
    ++screen_.changes;
  }
  void set_item_text(TrayItem item, std::string_view text) override {
    screen_.texts[item] = text;
    ++screen_.changes;
  }
  void set_item_enabled(TrayItem item, bool on) override {
    screen_.enabled[item] = on;
    ++screen_.changes;
  }

 private:
  TrayScreen& screen_;
};

inline TrayMenu fake_tray(TrayScreen& screen) { return TrayMenu{std::make_unique<FakeTrayIcon>(screen)}; }

class FakeNativeWindow final : public NativeWindow {
 public:
  explicit FakeNativeWindow(WindowId id) : id_(id) {}
  WindowId id() const override { return id_; }

 private:
  WindowId id_;
};

inline WebWindow fake_window(WindowId id) {
  return WebWindow{std::make_unique<FakeNativeWindow>(id), "", {}, std::nullopt, true};
}

class FakeTaskDialogs final : public TaskDialogs {
 public:
  TaskDialogResult show_task_dialog(const TaskDialogSettings& settings) override {
    shown.push_back(settings);
    return result;
  }
  std::vector<TaskDialogSettings> shown;
  TaskDialogResult result{0, 2};  // Cancel
};

class FakeShell final : public Shell {
 public:
  void open_in_browser(std::string_view address) override { opened.emplace_back(address); }
  std::vector<std::string> opened;
};

class FakeWindowCommands final : public WindowCommands {
 public:
  void show_main_window() override { calls.emplace_back("show_main_window"); }
  void open_phone_link() override { calls.emplace_back("open_phone_link"); }
  void open_diagnose() override { calls.emplace_back("open_diagnose"); }
  std::vector<std::string> calls;
};

class FakeUpdater final : public Updater {
 public:
  void start_update_installer() override { ++installers; }
  void record_not_now(const Version& declined) override { declined_versions.push_back(declined); }
  int installers = 0;
  std::vector<Version> declined_versions;
};

class FakeSigninCopyWorker final : public SigninCopyWorker {
 public:
  void start_signin_copy_worker() override { ++started; }
  int started = 0;
};

// Every port of the main loop as a fake, bundled; not copyable because the ports refer to it.
struct FakePorts {
  FakePorts() = default;
  FakePorts(const FakePorts&) = delete;
  FakePorts& operator=(const FakePorts&) = delete;

  RecordingLog log;
  RecordingDialogs dialogs;
  ManualClock clock;
  FakeLocalService service;
  FakeTaskDialogs task_dialogs;
  FakeShell shell;
  FakeWindowCommands windows;
  FakeSigninCopyWorker signin_copy;
  FakeUpdater updater;
  AppConstants constants{"0.1.45", "app.kestal.example", "account.kestal.example", "https://kestal.example",
                         "https://download.kestal.example", "", "kestal-sums-v1 "};
  AppPorts ports{log, dialogs, clock, service, task_dialogs, shell, windows, signin_copy, updater, constants};
};

}  // namespace kestal::test
