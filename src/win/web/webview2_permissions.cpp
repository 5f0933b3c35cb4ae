#include "web/webview2_permissions.h"

#include "web/webview2_interfaces.h"

namespace kestal::win {

WebViewStatus add_permission_handler(ICoreWebView2* webview, EventRegistrations& registrations) {
  auto permission = wv2::handler<wv2::PermissionRequested>(
      [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        COREWEBVIEW2_PERMISSION_KIND kind{};
        if (args && SUCCEEDED(args->get_PermissionKind(&kind)) && kind == COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ) {
          args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
        }
        return S_OK;
      });
  return registrations.add(webview, &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
                           permission.get());
}

}  // namespace kestal::win
