#pragma once
#include <string_view>

namespace kestal {

// The page-side scripts every web view runs at document creation, built from the .js files
// under resources/ so that the program and the tests see the same bytes.

// Replaces window.open: an address goes to the built-in one (and so to the new-window
// handler); no address returns a stand-in window whose first location change is sent as
// "open:{absolute address}".
std::string_view window_open_script();

// Defines window.ipc, a read-only, frozen object whose postMessage(text) hands the text to
// the host through window.chrome.webview.postMessage.
std::string_view ipc_channel_script();

}  // namespace kestal
