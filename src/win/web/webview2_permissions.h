#pragma once
#include <windows.h>

#include <WebView2.h>

#include "ground/web_view.h"
#include "web/webview2_event_handlers.h"

namespace kestal::win {

// The permission handler: pages may read the clipboard without asking; every other request
// keeps the runtime's default.
WebViewStatus add_permission_handler(ICoreWebView2* webview, EventRegistrations& registrations);

}  // namespace kestal::win
