/*
 * Shows the latest frame in a child window and turns that window's mouse and keyboard messages
 * into JSON for the input sink. The window procedure finds its PageWindow through the window's
 * user data, sends paint messages to paint() and offers the rest to input(); what neither takes
 * goes to DefWindowProcW. New frames and colours are only stored and the window invalidated, so
 * drawing happens at the next WM_PAINT. Without a window, the public methods skip their window
 * calls.
 */
#include "page_window.h"

#include "module_instance.h"

#include <utility>

namespace kestal::webview_runtime {
namespace {

constexpr wchar_t page_class[] = L"KestalWebViewRuntimePage";

// The static runs the registration once and keeps its result, so a failed registration is not
// tried again.
bool page_class_registered() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return ::DefWindowProcW(w, m, wp, lp); };
    wc.hInstance = module_instance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = page_class;
    return ::RegisterClassW(&wc) != 0;
  }();
  return registered;
}

}  // namespace

PageWindow::PageWindow(HWND parent, RECT bounds, InputSink input) : input_(std::move(input)) {
  if (!::IsWindow(parent) || !page_class_registered()) return;
  // Bounds hold edges while the call wants a size: {10, 20, 810, 620} makes an 800 by 600 window
  // at (10, 20) in the parent.
  window_ = ::CreateWindowExW(0, page_class, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.left, bounds.top,
                              bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr, module_instance(),
                              nullptr);
  // The class procedure serves the messages sent during creation. The object pointer is stored
  // before the procedure is swapped, so window_proc can find its object from the start.
  if (!window_) return;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PageWindow::window_proc));
}

PageWindow::~PageWindow() { destroy(); }

// Clearing the user data first keeps messages sent during destruction away from this object, and
// window_ is already null when DestroyWindow runs, so a repeated or nested call returns at once.
void PageWindow::destroy() {
  if (!window_) return;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ::DestroyWindow(std::exchange(window_, nullptr));
}

void PageWindow::move(RECT bounds) {
  if (window_)
    ::SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void PageWindow::show(bool visible) {
  if (window_) ::ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

void PageWindow::set_background(COLORREF colour) {
  background_ = colour;
  if (window_) ::InvalidateRect(window_, nullptr, FALSE);
}

void PageWindow::show_frame(std::shared_ptr<Frame> frame) {
  frame_ = std::move(frame);
  if (window_) ::InvalidateRect(window_, nullptr, FALSE);
}

void PageWindow::focus() {
  if (window_) ::SetFocus(window_);
}

void PageWindow::paint(HDC dc) const {
  RECT client{};
  ::GetClientRect(window_, &client);
  HBRUSH brush = ::CreateSolidBrush(background_);
  if (!frame_) {
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = frame_->width;
  info.bmiHeader.biHeight = -frame_->height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Chromium drew the frame at the web view's size; what it does not cover gets the background.
  ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(frame_->width), static_cast<DWORD>(frame_->height), 0, 0, 0,
                      static_cast<UINT>(frame_->height), frame_->pixels.data(), &info, DIB_RGB_COLORS);
  // The two strips do not overlap. An 800 by 600 frame in a 1000 by 700 client leaves {800, 0,
  // 1000, 700} and {0, 600, 800, 700}; a frame at least as large as the client leaves nothing to
  // fill.
  RECT right{frame_->width, 0, client.right, client.bottom};
  RECT below{0, frame_->height, frame_->width, client.bottom};
  if (right.left < right.right) ::FillRect(dc, &right, brush);
  if (below.top < below.bottom) ::FillRect(dc, &below, brush);
  ::DeleteObject(brush);
}

namespace {

// The keys that do something in a page besides typing a character.
const char* page_key(WPARAM key) {
  switch (key) {
    case VK_RETURN: return "Enter";
    case VK_BACK: return "Backspace";
    case VK_TAB: return "Tab";
    case VK_ESCAPE: return "Escape";
    case VK_DELETE: return "Delete";
    case VK_LEFT: return "ArrowLeft";
    case VK_RIGHT: return "ArrowRight";
    case VK_UP: return "ArrowUp";
    case VK_DOWN: return "ArrowDown";
    case VK_HOME: return "Home";
    case VK_END: return "End";
    case VK_PRIOR: return "PageUp";
    case VK_NEXT: return "PageDown";
    default: return nullptr;
  }
}

}  // namespace

bool PageWindow::input(UINT message, WPARAM wparam, LPARAM lparam) {
  // The casts keep the sign: while the mouse is captured it can be left of or above the window,
  // and 0xFFFB must read as -5, not 65531.
  const int x = static_cast<short>(LOWORD(lparam));
  const int y = static_cast<short>(HIWORD(lparam));
  const auto mouse = [&](const char* kind, const char* button) {
    input_({{"kind", kind}, {"x", x}, {"y", y}, {"button", button}});
  };
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      ::SetFocus(window_);
      ::SetCapture(window_);
      mouse("down", message == WM_LBUTTONDOWN ? "left" : "right");
      return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      ::ReleaseCapture();
      mouse("up", message == WM_LBUTTONUP ? "left" : "right");
      return true;
    case WM_MOUSEMOVE:
      mouse("move", (wparam & MK_LBUTTON) ? "left" : "none");
      return true;
    // Wheel messages carry screen coordinates, unlike the other mouse messages here. The sign is
    // flipped because Windows counts a turn away from the user as positive, while a page's deltaY
    // grows downwards: 120 becomes -120.
    case WM_MOUSEWHEEL: {
      POINT at{x, y};
      ::ScreenToClient(window_, &at);
      input_({{"kind", "wheel"}, {"x", at.x}, {"y", at.y}, {"deltaY", -GET_WHEEL_DELTA_WPARAM(wparam)}});
      return true;
    }
    case WM_KEYDOWN:
      if (const char* key = page_key(wparam)) {
        input_({{"kind", "key"}, {"key", key}});
        return true;
      }
      return false;
    case WM_CHAR: {
      if (wparam < 0x20) return true;  // control characters came as keys
      // One UTF-16 unit needs at most three UTF-8 bytes, so the zeroed buffer stays terminated.
      const wchar_t text[2] = {static_cast<wchar_t>(wparam), 0};
      char bytes[8] = {};
      ::WideCharToMultiByte(CP_UTF8, 0, text, 1, bytes, sizeof bytes - 1, nullptr, nullptr);
      input_({{"kind", "text"}, {"text", bytes}});
      return true;
    }
    default:
      return false;
  }
}

LRESULT CALLBACK PageWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<PageWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) {
    switch (message) {
      // Claiming the erase is done avoids flicker; paint() covers the whole client area itself.
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        self->paint(dc);
        ::EndPaint(window, &ps);
        return 0;
      }
      case WM_PRINTCLIENT:
        self->paint(reinterpret_cast<HDC>(wparam));
        return 0;
      // Inside a dialog, this keeps Tab, Enter and the arrows coming here instead of moving the
      // dialog's focus.
      case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
      default:
        if (self->input_ && self->input(message, wparam, lparam)) return 0;
        break;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestal::webview_runtime
