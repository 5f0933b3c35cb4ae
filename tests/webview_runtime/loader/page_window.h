// The child window inside the program's window that shows the page as Chromium last drew it.
#pragma once

#include <windows.h>

#include <memory>

#include "bridge_session.h"

namespace kestal::webview_runtime {

class PageWindow {
 public:
  // nullptr-windowed when the parent is not a window.
  PageWindow(HWND parent, RECT bounds);
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  HWND handle() const { return window_; }
  void move(RECT bounds);
  void show(bool visible);
  void set_background(COLORREF colour);
  void show_frame(std::shared_ptr<Frame> frame);
  void focus();

 private:
  void paint(HDC dc) const;
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  COLORREF background_ = RGB(255, 255, 255);
  std::shared_ptr<Frame> frame_;
};

}  // namespace kestal::webview_runtime
