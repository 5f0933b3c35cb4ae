// The environment: one bridge connection, one Chromium context for its user data folder.
#pragma once

#include "bridge_session.h"
#include "com_object.h"

namespace kestal::webview_runtime {

class Environment final : public ComObject<ICoreWebView2Environment> {
 public:
  Environment(std::shared_ptr<BridgeSession> session, std::string version);
  ~Environment() override;

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override;

 private:
  bool answers(REFIID riid) const override { return iid_in(riid, {&IID_ICoreWebView2Environment}); }
  std::shared_ptr<BridgeSession> session_;
  std::string version_;
  HandlerList<ICoreWebView2NewBrowserVersionAvailableEventHandler> new_version_;
};

}  // namespace kestal::webview_runtime
