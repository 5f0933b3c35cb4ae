#pragma once
#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string_view>

#include "ground/web_view.h"
#include "web/webview2_event_handlers.h"

namespace kestal::win {

// The permission handler: the window's own pages may read the clipboard without asking, and the
// grant is not saved in the profile; every other request keeps the runtime's default.
WebViewStatus add_permission_handler(ICoreWebView2* webview, std::function<bool(std::string_view)> may_read_clipboard,
                                     EventRegistrations& registrations);

}  // namespace kestal::win
