// The controller the program sizes, shows and closes its web view with.
#pragma once

#include "web_view.h"

namespace kestal::webview_runtime {

// One object serves three interface versions, since ICoreWebView2Controller3 derives from the two
// before it. The program may hold the view as well, through get_CoreWebView2, but the view is
// closed when the controller's last reference goes.
class Controller final : public ComObject<ICoreWebView2Controller3> {
 public:
  // The view must not be null, as the methods use it unchecked, record() first of all. The
  // rectangle is only stored, so the view has to be made with the same one, as the environment
  // does.
  Controller(ComRef<WebView> view, HWND parent, RECT bounds) : view_(std::move(view)), parent_(parent), bounds_(bounds) {}
  ~Controller() override { view_->close(); }

  // The environment's default colour, in place before the program sees the controller.
  void start_with_background(COREWEBVIEW2_COLOR colour) {
    // Unlike put_DefaultBackgroundColor this adds no record, since the program made no such call.
    background_ = colour;
    // RGB has no place for alpha, so the page gets three colour bytes while the getter still
    // returns all four. R = 255 with G and B at 0 becomes 0x000000FF, as a COLORREF keeps red in
    // the low byte.
    view_->page().set_background(RGB(colour.R, colour.G, colour.B));
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override;
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) override;
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) override;
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) override;
  HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE*) override;
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE) override;

 private:
  // An interface version must be listed here as well as implemented, or its IID is not matched.
  bool answers(REFIID riid) const override {
    return iid_in(riid, {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3});
  }
  HRESULT not_implemented(const char* call);
  // A call without arguments is logged with an empty object rather than null.
  void record(const char* call, nlohmann::json args = nlohmann::json::object()) { view_->session().record(call, std::move(args)); }

  // Keeps the view alive at least as long as the controller, so the destructor can still close it.
  ComRef<WebView> view_;
  // A plain window handle: the controller does not own the window or destroy it.
  HWND parent_;
  // In the parent's client coordinates; the environment starts it as the whole client area.
  RECT bounds_;
  bool visible_ = true;
  // The struct's order is A, R, G, B, so this is opaque white.
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  double scale_ = 1.0;
  BOOL detect_scale_changes_ = TRUE;
};

}  // namespace kestal::webview_runtime
