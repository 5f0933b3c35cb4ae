#pragma once
#include <windows.h>

#include <WebView2.h>

#include "files/file_path.h"
#include <string>
#include <variant>

#include "sys/unique_handle.h"
#include "ground/web_view.h"

namespace kestal::win {

// The two exports of WebView2Loader.dll that the app calls.
struct WebView2Exports {
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                     ICoreWebView2EnvironmentOptions* options,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);
  using BrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);
  CreateEnvironment create_environment = nullptr;
  BrowserVersion browser_version = nullptr;
};

// The loader, loaded from the program's own folder and kept loaded while this lives.
struct WebView2Loader {
  UniqueModule module;
  WebView2Exports exports;
};

inline constexpr const char* loader_file_name = "WebView2Loader.dll";

// Loads WebView2Loader.dll from this folder only, never from the search path; a missing or
// damaged loader is an error value.
std::variant<WebView2Loader, WebViewError> load_webview2_loader(const FilePath& folder);

// The version of the installed runtime, or why there is none.
std::variant<std::string, WebViewError> runtime_version(const WebView2Exports& exports);

// "{what} (error {n})" with the HRESULT in unsigned decimal, and the system's words when it has some.
std::string hresult_text(std::string_view what, HRESULT result);

}  // namespace kestal::win
