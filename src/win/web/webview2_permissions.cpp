#include "web/webview2_permissions.h"

#include <utility>

#include "web/webview2_interfaces.h"

namespace kestal::win {

WebViewStatus add_permission_handler(ICoreWebView2* webview, std::function<bool(std::string_view)> may_read_clipboard,
                                     EventRegistrations& registrations) {
  auto permission = wv2::handler<wv2::PermissionRequested>(
      [allowed = std::move(may_read_clipboard)](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        COREWEBVIEW2_PERMISSION_KIND kind{};
        if (!args || FAILED(args->get_PermissionKind(&kind)) || kind != COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ) {
          return S_OK;
        }
        // The requesting frame's address, which may be a third party's inside the window's page.
        CoTaskText uri;
        if (!allowed || FAILED(args->get_Uri(uri.put())) || !uri.get() || !allowed(text_of(uri))) return S_OK;
        // WebView2 saves decisions in the profile unless told otherwise; older runtimes cannot be told.
        ComPtr<ICoreWebView2PermissionRequestedEventArgs3> args3;
        if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2PermissionRequestedEventArgs3,
                                           reinterpret_cast<void**>(args3.put()))) &&
            args3) {
          args3->put_SavesInProfile(FALSE);
        }
        args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
        return S_OK;
      });
  return registrations.add(webview, &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
                           permission.get());
}

}  // namespace kestal::win
