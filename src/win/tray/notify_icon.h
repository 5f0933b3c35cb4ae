#pragma once
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "ground/event_queue.h"
#include "ground/tray_menu.h"
#include "sys/unique_handle.h"
#include "tray/tray_gestures.h"

namespace kestal::win {

struct MenuTraits {
  using Value = HMENU;
  static Value empty() { return nullptr; }
  static void free(Value h) { ::DestroyMenu(h); }
};
using UniqueMenu = UniqueResource<MenuTraits>;

// The notification area as the icon reaches it: Shell_NotifyIconW, unless a test stands in.
using NotifyArea = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;

// The notification-area icon with its menu, on a hidden top-level window of its own: unlike
// message-only windows, top-level ones hear "TaskbarCreated", which is passed to the main loop
// as TaskbarCreated so that it puts the icon (back) in. What the icon's messages do is decided
// by the core's gesture table: every mouse message is posted as TrayIconEvent, and the menu
// opens once per left or right click, Enter, Space, Shift+F10 or the menu key, at the point
// Windows gives; a chosen item is posted as MenuCommand, a click on a notice as ShowMainWindow.
// Destroying the object removes the icon at once.
class NotifyIcon final : public TrayIcon {
 public:
  // Makes the window and the menu; the icon goes into the notification area with add().
  static std::variant<std::unique_ptr<NotifyIcon>, std::string> create(std::shared_ptr<EventQueue> queue,
                                                                       NotifyArea area = ::Shell_NotifyIconW);
  ~NotifyIcon() override;

  std::optional<std::string> add() override;
  void set_tooltip(std::string_view text) override;
  void set_item_text(TrayItem item, std::string_view text) override;
  void set_item_enabled(TrayItem item, bool enabled) override;
  void show_notice(std::string_view title, std::string_view text) override;

  // The message the notification area reports the icon's mouse and notice events with.
  static constexpr UINT callback_message = WM_APP + 2;

  HWND window() const { return window_.get(); }
  HMENU menu() const { return menu_.get(); }
  // Whether the notification area took NOTIFYICON_VERSION_4 for the icon.
  bool version_4() const { return version_4_; }

 private:
  NotifyIcon(std::shared_ptr<EventQueue> queue, NotifyArea area);
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void on_icon_message(WPARAM wparam, LPARAM lparam);
  NOTIFYICONDATAW icon_data() const;
  void open_menu(POINT at);
  void load_images(std::uint32_t dpi);
  void refresh_image(std::uint32_t dpi);

  std::shared_ptr<EventQueue> queue_;
  EventProxy proxy_;
  NotifyArea area_;
  UniqueWindow window_;
  UniqueMenu menu_;
  UniqueIcon image_;
  UniqueIcon notice_image_;  // the large size, for notices
  std::wstring tooltip_;
  UINT taskbar_created_ = 0;
  bool version_4_ = false;
  TrayGestures gestures_;
};

}  // namespace kestal::win
