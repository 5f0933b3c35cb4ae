/*
 * Drives one web view for the program and logs what the program asked for. A call is recorded
 * through the view's session before anything is checked, so refused calls appear in the record
 * too. Methods that show, size, focus or colour the page then stop with closed_error once the view
 * is closed, and only after that change a stored field or pass the value on. Getters that read a
 * stored field keep working after the close. The group of methods at the end only records and
 * refuses.
 */
#include "controller.h"

namespace kestal::webview_runtime {

// Gives the unsupported methods one shared answer: the call is in the record, but no out parameter
// is written, so the caller must go by the HRESULT.
HRESULT Controller::not_implemented(const char* call) {
  record(call);
  return E_NOTIMPL;
}

HRESULT Controller::get_IsVisible(BOOL* value) {
  record("ICoreWebView2Controller::get_IsVisible");
  return put_out(value, visible_);
}

HRESULT Controller::put_IsVisible(BOOL value) {
  // Any non-zero BOOL counts as true: 2 is recorded, and later stored, as visible.
  record("ICoreWebView2Controller::put_IsVisible", {{"visible", value != FALSE}});
  if (view_->closed()) return closed_error;
  visible_ = value != FALSE;
  view_->page().show(visible_);
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  record("ICoreWebView2Controller::get_Bounds");
  return put_out(bounds, bounds_);
}

HRESULT Controller::put_Bounds(RECT bounds) {
  record("ICoreWebView2Controller::put_Bounds",
         {{"left", bounds.left}, {"top", bounds.top}, {"right", bounds.right}, {"bottom", bounds.bottom}});
  if (view_->closed()) return closed_error;
  // Reached only with an open view, so after a close get_Bounds still gives the last rectangle
  // that was accepted.
  bounds_ = bounds;
  view_->resize(bounds);
  return S_OK;
}

// The reason is only recorded; the page gets the same focus() call for each of them.
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  record("ICoreWebView2Controller::MoveFocus", {{"reason", static_cast<int>(reason)}});
  if (view_->closed()) return closed_error;
  view_->page().focus();
  return S_OK;
}

// parent_ is set by the constructor alone, as put_ParentWindow is refused, so this answer stays
// the same for the controller's life.
HRESULT Controller::get_ParentWindow(HWND* parent) {
  record("ICoreWebView2Controller::get_ParentWindow");
  return put_out(parent, parent_);
}

// The result only tells whether the view is still open; bounds and page are left as they are.
HRESULT Controller::NotifyParentWindowPositionChanged() {
  record("ICoreWebView2Controller::NotifyParentWindowPositionChanged");
  return view_->closed() ? closed_error : S_OK;
}

// Returns S_OK on a repeat as well. The destructor closes the view again, so WebView::close() has
// to bear a second call.
HRESULT Controller::Close() {
  record("ICoreWebView2Controller::Close");
  view_->close();
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** view) {
  record("ICoreWebView2Controller::get_CoreWebView2");
  if (!view) return E_POINTER;
  *view = nullptr;
  // The out pointer is already null here, so a caller that ignores the error holds no stale view.
  if (view_->closed()) return closed_error;
  // By COM's rule the caller gets its own reference and must release it; the controller keeps the
  // one in view_.
  view_->AddRef();
  *view = view_.get();
  return S_OK;
}

HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) {
  record("ICoreWebView2Controller2::get_DefaultBackgroundColor");
  return put_out(value, background_);
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
  record("ICoreWebView2Controller2::put_DefaultBackgroundColor",
         {{"r", value.R}, {"g", value.G}, {"b", value.B}, {"a", value.A}});
  // Comes before the alpha test, so a closed view answers closed_error even for a colour that
  // would be refused.
  if (view_->closed()) return closed_error;
  // WebView2 takes only opaque or fully transparent colours.
  if (value.A != 0 && value.A != 255) return E_INVALIDARG;
  // Only alpha 0 or 255 gets this far: a colour with A = 128 is recorded but refused, and the
  // previous one stays.
  background_ = value;
  view_->set_background(value);
  return S_OK;
}

HRESULT Controller::get_RasterizationScale(double* scale) {
  record("ICoreWebView2Controller3::get_RasterizationScale");
  return put_out(scale, scale_);
}

HRESULT Controller::put_RasterizationScale(double scale) {
  record("ICoreWebView2Controller3::put_RasterizationScale", {{"scale", scale}});
  // The negated comparison refuses NaN too; scale <= 0.0 would be false for NaN and let it in.
  if (!(scale > 0.0)) return E_INVALIDARG;
  // Remembered for the getter: the page is not told, and a closed view does not refuse the call.
  scale_ = scale;
  return S_OK;
}

HRESULT Controller::get_ShouldDetectMonitorScaleChanges(BOOL* value) {
  record("ICoreWebView2Controller3::get_ShouldDetectMonitorScaleChanges");
  return put_out(value, detect_scale_changes_);
}

HRESULT Controller::put_ShouldDetectMonitorScaleChanges(BOOL value) {
  record("ICoreWebView2Controller3::put_ShouldDetectMonitorScaleChanges", {{"value", value != FALSE}});
  detect_scale_changes_ = value;
  return S_OK;
}

HRESULT Controller::get_ZoomFactor(double*) { return not_implemented("ICoreWebView2Controller::get_ZoomFactor"); }
HRESULT Controller::put_ZoomFactor(double) { return not_implemented("ICoreWebView2Controller::put_ZoomFactor"); }
// The handler is neither stored nor referenced, and the token stays unset.
HRESULT Controller::add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*) {
  return not_implemented("ICoreWebView2Controller::add_ZoomFactorChanged");
}
HRESULT Controller::remove_ZoomFactorChanged(EventRegistrationToken) {
  return not_implemented("ICoreWebView2Controller::remove_ZoomFactorChanged");
}
// Refused as a whole: the bounds are not applied either, and get_Bounds keeps its earlier answer.
HRESULT Controller::SetBoundsAndZoomFactor(RECT, double) {
  return not_implemented("ICoreWebView2Controller::SetBoundsAndZoomFactor");
}
HRESULT Controller::add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*) {
  return not_implemented("ICoreWebView2Controller::add_MoveFocusRequested");
}
HRESULT Controller::remove_MoveFocusRequested(EventRegistrationToken) {
  return not_implemented("ICoreWebView2Controller::remove_MoveFocusRequested");
}
HRESULT Controller::add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) {
  return not_implemented("ICoreWebView2Controller::add_GotFocus");
}
HRESULT Controller::remove_GotFocus(EventRegistrationToken) { return not_implemented("ICoreWebView2Controller::remove_GotFocus"); }
HRESULT Controller::add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) {
  return not_implemented("ICoreWebView2Controller::add_LostFocus");
}
HRESULT Controller::remove_LostFocus(EventRegistrationToken) {
  return not_implemented("ICoreWebView2Controller::remove_LostFocus");
}
HRESULT Controller::add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) {
  return not_implemented("ICoreWebView2Controller::add_AcceleratorKeyPressed");
}
HRESULT Controller::remove_AcceleratorKeyPressed(EventRegistrationToken) {
  return not_implemented("ICoreWebView2Controller::remove_AcceleratorKeyPressed");
}
HRESULT Controller::put_ParentWindow(HWND) { return not_implemented("ICoreWebView2Controller::put_ParentWindow"); }
// A change through put_RasterizationScale therefore raises no event.
HRESULT Controller::add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler*,
                                                  EventRegistrationToken*) {
  return not_implemented("ICoreWebView2Controller3::add_RasterizationScaleChanged");
}
HRESULT Controller::remove_RasterizationScaleChanged(EventRegistrationToken) {
  return not_implemented("ICoreWebView2Controller3::remove_RasterizationScaleChanged");
}
HRESULT Controller::get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE*) {
  return not_implemented("ICoreWebView2Controller3::get_BoundsMode");
}
HRESULT Controller::put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE) {
  return not_implemented("ICoreWebView2Controller3::put_BoundsMode");
}

}  // namespace kestal::webview_runtime
