// The environment: one bridge connection, one Chromium context for its user data folder.
#pragma once

#include <optional>

#include "bridge_session.h"
#include "com_object.h"

namespace kestal::webview_runtime {

// Shares its session with the views it creates, so they do not depend on the environment staying
// alive. One object answers for five interface versions, each derived from the one before.
class Environment final : public ComObject<ICoreWebView2Environment5> {
 public:
  Environment(std::shared_ptr<BridgeSession> session, std::string version);
  ~Environment() override;

  // WEBVIEW2_DEFAULT_BACKGROUND_COLOR as the environment was made: AARRGGBB in hex, "0x" allowed,
  // fewer digits meaning a transparent alpha. None when unset or not a number.
  static std::optional<COREWEBVIEW2_COLOR> default_background_from_variable();

  // The handler may be called from inside DestroyWindow on the parent, and must expect a null
  // controller together with an error code.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                                                     ICoreWebView2WebResourceRequest**) override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
      HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**) override;
  HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) override;
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler*,
                                                     EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override;

 private:
  // Moving the base class to a newer version needs a new IID here too, or a query for it finds no
  // match.
  bool answers(REFIID riid) const override {
    return iid_in(riid, {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
                         &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5});
  }
  // Held jointly with views and pending replies, which is why the destructor has to detach the
  // sink.
  std::shared_ptr<BridgeSession> session_;
  std::string version_;
  // Raised by the session's newBrowserVersion event; the list below it is raised by browserExited.
  HandlerList<ICoreWebView2NewBrowserVersionAvailableEventHandler> new_version_;
  HandlerList<ICoreWebView2BrowserProcessExitedEventHandler> browser_exited_;
  // Fixed at construction and copied into each creation. When empty, the request carries no colour
  // and the controller keeps its own opaque white.
  std::optional<COREWEBVIEW2_COLOR> background_;
};

}  // namespace kestal::webview_runtime
