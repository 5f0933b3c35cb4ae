#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/fakes.h"
#include "ground/app_ports.h"
#include "ground/task_dialog.h"
#include "ground/tray_menu.h"
#include "tray/control_notice.h"
#include "tray/tray_presentation.h"

namespace kestal::test {

// What the notification area shows; it outlives the icon so tests can look after removal.
struct TrayScreen {
  // Starts from the text and enabled state in tray_menu_entries, as a newly built menu would.
  // Entries whose id belongs to none of these four items are passed over.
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
    // Filled by position, so the order must follow TrayView's members. at() throws if an item had
    // no menu entry, where operator[] would quietly yield an empty one.
    return {texts.at(TrayItem::status),     tooltip,
            texts.at(TrayItem::disconnect), enabled.at(TrayItem::disconnect),
            enabled.at(TrayItem::start),    texts.at(TrayItem::update),
            enabled.at(TrayItem::update)};
  }

  std::string tooltip{first_tooltip};
  std::map<TrayItem, std::string> texts;
  std::map<TrayItem, bool> enabled;
  // Counts calls to the three setters, including those that write the value already there. Adding
  // the icon and showing notices do not count.
  int changes = 0;
  bool removed = false;
  std::vector<TrayNotice> notices;
  // Whether the notification area takes the icon, how often it was asked, and the tooltip the
  // icon was last put there with.
  bool area_up = true;
  int adds = 0;
  std::optional<std::string> shown_tooltip;
};

class FakeTrayIcon final : public TrayIcon {
 public:
  explicit FakeTrayIcon(TrayScreen& screen) : screen_(screen) {}
  ~FakeTrayIcon() override { screen_.removed = true; }
  // Failed attempts count in adds too, but leave shown_tooltip as it was. An empty result means
  // success.
  std::optional<std::string> add() override {
    ++screen_.adds;
    if (!screen_.area_up) return "adding the tray icon failed (error 1460)";
    screen_.shown_tooltip = screen_.tooltip;
    return std::nullopt;
  }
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
  void show_notice(std::string_view title, std::string_view text) override {
    screen_.notices.push_back({std::string(title), std::string(text)});
  }

 private:
  TrayScreen& screen_;
};

inline TrayMenu fake_tray(TrayScreen& screen) { return TrayMenu{std::make_unique<FakeTrayIcon>(screen)}; }

class FakeTaskDialogs final : public TaskDialogs {
 public:
  TaskDialogResult show_task_dialog(const TaskDialogSettings& settings) override {
    shown.push_back(settings);
    return result;
  }
  std::vector<TaskDialogSettings> shown;
  TaskDialogResult result{0, 2};  // Cancel
};

class FakeSigninCopyWorker final : public SigninCopyWorker {
 public:
  void start_signin_copy_worker() override { ++started; }
  int started = 0;
};

}  // namespace kestal::test
