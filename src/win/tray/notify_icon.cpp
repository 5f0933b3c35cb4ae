#include "tray/notify_icon.h"

#include <windowsx.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/callback_errors.h"
#include "sys/modal_loop.h"
#include "sys/tray_image.h"
#include "sys/wide_text.h"
#include "windows/dpi_functions.h"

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

std::string system_error(const char* what, DWORD error = ::GetLastError()) {
  return std::string(what) + " failed (error " + std::to_string(error) + ")";
}

// The notification area's messages about the icon, in the core's terms.
std::optional<TrayMessage> tray_message_of(UINT message) {
  switch (message) {
    case WM_MOUSEMOVE: return TrayMessage::Move;
    case WM_LBUTTONDOWN: return TrayMessage::LeftDown;
    case WM_LBUTTONUP: return TrayMessage::LeftUp;
    case WM_LBUTTONDBLCLK: return TrayMessage::LeftDoubleClick;
    case WM_RBUTTONDOWN: return TrayMessage::RightDown;
    case WM_RBUTTONUP: return TrayMessage::RightUp;
    case WM_RBUTTONDBLCLK: return TrayMessage::RightDoubleClick;
    case WM_MBUTTONDOWN: return TrayMessage::MiddleDown;
    case WM_MBUTTONUP: return TrayMessage::MiddleUp;
    case WM_MBUTTONDBLCLK: return TrayMessage::MiddleDoubleClick;
    case NIN_POPUPOPEN: return TrayMessage::PointerEntered;
    case NIN_POPUPCLOSE: return TrayMessage::PointerLeft;
    case NIN_SELECT: return TrayMessage::Select;
    case NIN_KEYSELECT: return TrayMessage::KeySelect;
    case WM_CONTEXTMENU: return TrayMessage::ContextMenu;
    default: return std::nullopt;
  }
}

}  // namespace

NotifyIcon::NotifyIcon(std::shared_ptr<EventQueue> queue, NotifyArea area)
    : queue_(queue),
      proxy_(std::move(queue)),
      area_(std::move(area)),
      tooltip_(to_wide(first_tooltip)),
      gestures_(std::chrono::milliseconds(::GetDoubleClickTime())) {}

std::variant<std::unique_ptr<NotifyIcon>, std::string> NotifyIcon::create(std::shared_ptr<EventQueue> queue,
                                                                          NotifyArea area) {
  std::unique_ptr<NotifyIcon> tray(new NotifyIcon(std::move(queue), std::move(area)));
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
  tray->load_images(window_dpi(tray->window_.get()));
  return tray;
}

NotifyIcon::~NotifyIcon() {
  if (!window_) return;
  // Whatever the earlier calls answered, the icon may be there: Explorer sometimes adds an icon
  // after its answer to NIM_ADD came too late. Deleting one that is not there does no harm.
  NOTIFYICONDATAW data = icon_data();
  area_(NIM_DELETE, &data);
  ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

NOTIFYICONDATAW NotifyIcon::icon_data() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_.get();
  data.uID = icon_id;
  return data;
}

std::optional<std::string> NotifyIcon::add() {
  NOTIFYICONDATAW data = icon_data();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = callback_message;
  data.hIcon = image_.get();
  tooltip_.copy(data.szTip, std::size(data.szTip) - 1);
  if (!area_(NIM_ADD, &data)) {
    const DWORD error = ::GetLastError();
    // A busy Explorer may answer NIM_ADD too late and add the icon anyway, after which every
    // NIM_ADD fails; and after Explorer's restart an icon may have survived. Either way it is
    // there when it can be changed.
    if (!area_(NIM_MODIFY, &data)) return system_error("adding the tray icon", error);
  }
  data.uVersion = NOTIFYICON_VERSION_4;
  version_4_ = area_(NIM_SETVERSION, &data) != FALSE;
  return std::nullopt;
}

void NotifyIcon::set_tooltip(std::string_view text) {
  std::wstring wide = to_wide(text);
  NOTIFYICONDATAW data = icon_data();
  if (wide.size() >= std::size(data.szTip)) return;  // the caller cuts it to fit
  data.uFlags = NIF_TIP | NIF_SHOWTIP;
  wide.copy(data.szTip, std::size(data.szTip) - 1);
  area_(NIM_MODIFY, &data);
  // Kept even when the icon is not there yet: it is what the icon is added with.
  tooltip_ = std::move(wide);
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
  NOTIFYICONDATAW data = icon_data();
  // The caller makes them fit; a text cut here could end inside a character.
  if (wide_title.size() >= std::size(data.szInfoTitle) || wide_text.size() >= std::size(data.szInfo)) return;
  data.uFlags = NIF_INFO;
  wide_title.copy(data.szInfoTitle, std::size(data.szInfoTitle) - 1);
  wide_text.copy(data.szInfo, std::size(data.szInfo) - 1);
  // The product's icon at the large size, sharp at every scale. Nothing shows during Windows'
  // quiet time, the first hour after a person's first sign-in or after an upgrade of Windows.
  data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON | NIIF_RESPECT_QUIET_TIME;
  data.hBalloonIcon = notice_image_.get();
  area_(NIM_MODIFY, &data);
}

void NotifyIcon::load_images(std::uint32_t dpi) {
  // At the scale the tray's window is at, not the one at sign-in: after a scale change
  // without signing out GetSystemMetrics still answers for the old one.
  image_ = program_image(icon_size_for_dpi(SM_CXSMICON, 16, dpi));
  notice_image_ = program_image(icon_size_for_dpi(SM_CXICON, 32, dpi));
}

void NotifyIcon::refresh_image(std::uint32_t dpi) {
  load_images(dpi);
  NOTIFYICONDATAW data = icon_data();
  data.uFlags = NIF_ICON;
  data.hIcon = image_.get();
  area_(NIM_MODIFY, &data);
}

void NotifyIcon::open_menu(POINT at) {
  if (modal_loops_ended()) return;  // the run is ending
  // Without the foreground the menu would not close when the user clicks elsewhere.
  ::SetForegroundWindow(window_.get());
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                     (::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  UINT chosen = 0;
  {
    const ModalLoop modal;
    chosen = static_cast<UINT>(::TrackPopupMenuEx(menu_.get(), flags, at.x, at.y, window_.get(), nullptr));
  }
  ::PostMessageW(window_.get(), WM_NULL, 0, 0);
  const bool valid = chosen >= first_command && chosen < first_command + tray_menu_entries.size();
  if (valid) proxy_.post(event::MenuCommand{std::string(tray_menu_entries[chosen - first_command].id)});
  if (gestures_.menu_closed(valid, std::chrono::steady_clock::now())) {
    NOTIFYICONDATAW data = icon_data();
    area_(NIM_SETFOCUS, &data);
  }
}

void NotifyIcon::on_icon_message(WPARAM wparam, LPARAM lparam) {
  // Version 4 names the message in the low word and gives the anchor point in wParam; the old
  // way names it in lParam, and the point is where the pointer was when it was sent.
  const UINT message = version_4_ ? LOWORD(lparam) : static_cast<UINT>(lparam);
  POINT at{};
  if (version_4_) {
    at = {GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
  } else {
    const DWORD pos = ::GetMessagePos();
    at = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  }
  // A click on the notice asks for the main window, as the tray's left click does.
  if (message == NIN_BALLOONUSERCLICK) {
    proxy_.post(event::ShowMainWindow{});
    return;
  }
  const auto tray_message = tray_message_of(message);
  if (!tray_message) return;
  const TrayGesture gesture = gestures_.on_message(*tray_message, {at.x, at.y}, std::chrono::steady_clock::now());
  // Only kind, button and state are read, so the icon's rectangle is not asked of Explorer.
  if (gesture.post) proxy_.post(event::TrayIconEvent{*gesture.post});
  if (gesture.open_menu) open_menu(at);
}

LRESULT NotifyIcon::on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == callback_message) {
    on_icon_message(wparam, lparam);
    return 0;
  }
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // Explorer came up or restarted and knows no icons; the main loop decides what to add.
    queue_->post(TaskbarCreated{});
    return 0;
  }
  if (message == WM_CLOSE) {
    // taskkill and the Restart Manager post it to every top-level window of the program: the
    // program is asked to end, and DefWindowProc would only destroy the icon's window.
    queue_->post(ProgramCloseRequested{});
    return 0;
  }
  if (message == WM_DPICHANGED) {
    refresh_image(LOWORD(wparam));
  } else if (message == WM_SETTINGCHANGE || message == WM_DISPLAYCHANGE) {
    refresh_image(window_dpi(hwnd));
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK NotifyIcon::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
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
    // Nothing may unwind through the system's frames; the event loop rethrows it.
    keep_callback_error(std::current_exception());
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace kestal::win
