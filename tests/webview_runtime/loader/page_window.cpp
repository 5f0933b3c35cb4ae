#include "page_window.h"

#include "module_instance.h"

namespace kestal::webview_runtime {
namespace {

constexpr wchar_t page_class[] = L"KestalWebViewRuntimePage";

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

PageWindow::PageWindow(HWND parent, RECT bounds) {
  if (!::IsWindow(parent) || !page_class_registered()) return;
  window_ = ::CreateWindowExW(0, page_class, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.left, bounds.top,
                              bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr, module_instance(),
                              nullptr);
  if (!window_) return;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PageWindow::window_proc));
}

PageWindow::~PageWindow() {
  if (!window_) return;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ::DestroyWindow(window_);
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
  RECT right{frame_->width, 0, client.right, client.bottom};
  RECT below{0, frame_->height, frame_->width, client.bottom};
  if (right.left < right.right) ::FillRect(dc, &right, brush);
  if (below.top < below.bottom) ::FillRect(dc, &below, brush);
  ::DeleteObject(brush);
}

LRESULT CALLBACK PageWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<PageWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) {
    switch (message) {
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
      default:
        break;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestal::webview_runtime
