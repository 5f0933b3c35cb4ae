#include "tray/notify_icon.h"

#include <shellapi.h>
#include <windowsx.h>

#include <string>
#include <thread>

#include "app/last_chance.h"
#include "sys/tray_image.h"
#include "sys/wide_text.h"

namespace kestal::win {
namespace {

constexpr UINT icon_id = 1;
constexpr const wchar_t* window_class = L"Kestal.Tray";
constexpr UINT first_command = 1;  // menu command of tray_menu_entries[k] is first_command + k

UINT command_of(std::string_view id) {
  for (std::size_t k = 0; k < tray_menu_entries.size(); ++k) {
    if (tray_menu_entries[k].id == id) return first_command + static_cast<UINT>(k);
  }
  return 0;
}

// Menu texts are literal; an "&" in someone's name must not turn into an accelerator.
std::wstring menu_text(std::string_view text) {
  std::wstring out;
  for (wchar_t c : to_wide(text)) {
    if (c == L'&') out.push_back(L'&');
    out.push_back(c);
  }
  return out;
}

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = icon_id;
  return data;
}

std::string system_error(const char* what) {
  return std::string(what) + " failed (error " + std::to_string(::GetLastError()) + ")";
}

}  // namespace

NotifyIcon::NotifyIcon(EventProxy proxy) : proxy_(std::move(proxy)), tooltip_(to_wide(first_tooltip)) {}

std::variant<std::unique_ptr<NotifyIcon>, std::string> NotifyIcon::create(EventProxy proxy,
                                                                          std::chrono::milliseconds patience) {
  std::unique_ptr<NotifyIcon> tray(new NotifyIcon(std::move(proxy)));
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = window_proc;
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.lpszClassName = window_class;
  ::RegisterClassExW(&cls);
  tray->window_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, window_class, L"Kestal", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, cls.hInstance, tray.get()));
  if (!tray->window_) return system_error("creating the tray's window");
  tray->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");

  tray->menu_.reset(::CreatePopupMenu());
  if (!tray->menu_) return system_error("creating the tray menu");
  for (std::size_t k = 0; k < tray_menu_entries.size(); ++k) {
    const auto& entry = tray_menu_entries[k];
    if (entry.separator()) {
      ::AppendMenuW(tray->menu_.get(), MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring text = menu_text(entry.text);
    if (!::AppendMenuW(tray->menu_.get(), MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED),
                       first_command + k, text.c_str())) {
      return system_error("building the tray menu");
    }
  }
  tray->image_ = tray_image();

  // The notification area may not be up yet right after sign-in; keep asking for a while.
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!tray->add_or_modify()) {
    if (std::chrono::steady_clock::now() >= give_up) return system_error("adding the tray icon");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return tray;
}

NotifyIcon::~NotifyIcon() {
  if (added_ && window_) {
    NOTIFYICONDATAW data = icon_data(window_.get());
    ::Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

bool NotifyIcon::add_or_modify() {
  NOTIFYICONDATAW data = icon_data(window_.get());
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = callback_message;
  data.hIcon = image_.get();
  tooltip_.copy(data.szTip, std::size(data.szTip) - 1);
  // An icon that still exists (after a DPI or session change) is changed rather than added twice.
  if (added_ && ::Shell_NotifyIconW(NIM_MODIFY, &data)) return true;
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) return false;
  added_ = true;
  data.uVersion = NOTIFYICON_VERSION_4;
  ::Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

void NotifyIcon::set_tooltip(std::string_view text) {
  std::wstring wide = to_wide(text);
  NOTIFYICONDATAW data = icon_data(window_.get());
  if (wide.size() >= std::size(data.szTip)) return;  // the caller cuts it to fit
  data.uFlags = NIF_TIP | NIF_SHOWTIP;
  wide.copy(data.szTip, std::size(data.szTip) - 1);
  if (::Shell_NotifyIconW(NIM_MODIFY, &data)) tooltip_ = std::move(wide);
}

void NotifyIcon::set_item_text(TrayItem item, std::string_view text) {
  const std::wstring wide = menu_text(text);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  info.dwTypeData = const_cast<wchar_t*>(wide.c_str());
  ::SetMenuItemInfoW(menu_.get(), command_of(tray_item_id(item)), FALSE, &info);
}

void NotifyIcon::set_item_enabled(TrayItem item, bool enabled) {
  ::EnableMenuItem(menu_.get(), command_of(tray_item_id(item)), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void NotifyIcon::show_notice(std::string_view title, std::string_view text) {
  const std::wstring wide_title = to_wide(title);
  const std::wstring wide_text = to_wide(text);
  NOTIFYICONDATAW data = icon_data(window_.get());
  // The caller makes them fit; a text cut here could end inside a character.
  if (wide_title.size() >= std::size(data.szInfoTitle) || wide_text.size() >= std::size(data.szInfo)) return;
  data.uFlags = NIF_INFO;
  wide_title.copy(data.szInfoTitle, std::size(data.szInfoTitle) - 1);
  wide_text.copy(data.szInfo, std::size(data.szInfo) - 1);
  // The product's icon, and nothing during quiet hours (presentations, full-screen games).
  data.dwInfoFlags = NIIF_USER | NIIF_RESPECT_QUIET_TIME;
  data.hBalloonIcon = image_.get();
  ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void NotifyIcon::refresh_image() {
  image_ = tray_image();
  add_or_modify();
}

void NotifyIcon::open_menu(POINT at) {
  // Without the foreground the menu would not close when the user clicks elsewhere.
  ::SetForegroundWindow(window_.get());
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                     (::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(menu_.get(), flags, at.x, at.y, window_.get(), nullptr));
  ::PostMessageW(window_.get(), WM_NULL, 0, 0);
  if (chosen >= first_command && chosen < first_command + tray_menu_entries.size()) {
    proxy_.post(event::MenuCommand{std::string(tray_menu_entries[chosen - first_command].id)});
  }
}

LRESULT NotifyIcon::on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == callback_message) {
    const UINT mouse = LOWORD(lparam);
    const POINT at{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
    if (mouse == WM_LBUTTONUP) {
      proxy_.post(event::TrayIconEvent{
          TrayMouseEvent{TrayMouseEvent::Kind::Click, TrayMouseEvent::Button::Left, TrayMouseEvent::State::Up,
                         {at.x, at.y}, {}}});
    }
    if (mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP) open_menu(at);
    // A click on the notice asks for the main window, as the tray's left click does.
    if (mouse == NIN_BALLOONUSERCLICK) proxy_.post(event::ShowMainWindow{});
    return 0;
  }
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // Explorer restarted and forgot every icon.
    added_ = false;
    add_or_modify();
    return 0;
  }
  if (message == WM_DPICHANGED || message == WM_SETTINGCHANGE || message == WM_DISPLAYCHANGE) {
    refresh_image();
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK NotifyIcon::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Nothing may unwind through the system's frames.
  try {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      auto* self = static_cast<NotifyIcon*>(create->lpCreateParams);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (auto* self = reinterpret_cast<NotifyIcon*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
      return self->on_message(hwnd, message, wparam, lparam);
    }
  } catch (...) {
    log_panic_in_flight("tray window");
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace kestal::win
