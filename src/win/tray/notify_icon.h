#pragma once
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "ground/event_queue.h"
#include "ground/tray_menu.h"
#include "sys/unique_handle.h"

namespace kestal::win {

struct MenuTraits {
  using Value = HMENU;
  static Value empty() { return nullptr; }
  static void free(Value h) { ::DestroyMenu(h); }
};
using UniqueMenu = UniqueResource<MenuTraits>;

// The notification-area icon with its menu, on a hidden top-level window of its own: unlike
// message-only windows, top-level ones hear "TaskbarCreated" when Explorer restarts, and the
// icon is then added again with its current tooltip. The menu opens at the cursor when either
// button is released over the icon; a chosen item is posted as MenuCommand, a left-button
// release as TrayIconEvent, a click on a notice as ShowMainWindow. Destroying the object removes
// the icon at once.
class NotifyIcon final : public TrayIcon {
 public:
  // Adds the icon, retrying while the notification area is not ready (as at sign-in) until
  // `patience` has passed. The error says why it could not be added.
  static std::variant<std::unique_ptr<NotifyIcon>, std::string> create(EventProxy proxy,
                                                                       std::chrono::milliseconds patience);
  ~NotifyIcon() override;

  void set_tooltip(std::string_view text) override;
  void set_item_text(TrayItem item, std::string_view text) override;
  void set_item_enabled(TrayItem item, bool enabled) override;
  void show_notice(std::string_view title, std::string_view text) override;

  // The message the notification area reports the icon's mouse and notice events with.
  static constexpr UINT callback_message = WM_APP + 2;

  HWND window() const { return window_.get(); }
  HMENU menu() const { return menu_.get(); }

 private:
  explicit NotifyIcon(EventProxy proxy);
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  bool add_or_modify();
  bool show();
  void open_menu(POINT at);
  void refresh_image();

  EventProxy proxy_;
  UniqueWindow window_;
  UniqueMenu menu_;
  UniqueIcon image_;
  std::wstring tooltip_;
  UINT taskbar_created_ = 0;
  bool added_ = false;
};

}  // namespace kestal::win
