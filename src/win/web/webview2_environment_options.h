#pragma once
#include <windows.h>

#include <WebView2.h>

#include <string>

#include "web/com_handler.h"
#include "web/com_ptr.h"

namespace kestal::win {

// The options every environment of the app is made with: WebView2's defaults, and these
// additional arguments for its browser.
ComPtr<ICoreWebView2EnvironmentOptions> environment_options(const std::string& browser_arguments);

}  // namespace kestal::win
