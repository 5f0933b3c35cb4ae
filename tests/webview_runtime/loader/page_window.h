// The child window inside the program's window that shows the page as Chromium last drew it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "bridge_session.h"

namespace kestal::webview_runtime {

class PageWindow {
 public:
  // What the person does with mouse and keyboard in the window, for the page.
  using InputSink = std::function<void(nlohmann::json)>;
  // Without a window when the parent is not a window.
  PageWindow(HWND parent, RECT bounds, InputSink input);
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  HWND handle() const { return window_; }
  void move(RECT bounds);
  void show(bool visible);
  void set_background(COLORREF colour);
  void show_frame(std::shared_ptr<Frame> frame);
  void focus();
  // The web view's window goes when the web view is closed, as WebView2's does.
  void destroy();

 private:
  void paint(HDC dc) const;
  bool input(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  COLORREF background_ = RGB(255, 255, 255);
  std::shared_ptr<Frame> frame_;
  InputSink input_;
};

}  // namespace kestal::webview_runtime
