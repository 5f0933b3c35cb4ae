#pragma once
// The WebView2 interfaces the backend uses, each beside its interface id. The ids are the SDK
// header's own definitions, so MinGW-w64 needs no second spelling of them.
#include <windows.h>

#include <WebView2.h>

#include <string>
#include <string_view>

#include "ground/web_view.h"
#include "sys/wide_text.h"
#include "web/com_handler.h"
#include "web/webview2_loader.h"

namespace kestal::win::wv2 {

using EnvironmentCompleted = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>;
using ControllerCompleted = ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                       IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>;
using NavigationStarting =
    ComHandler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>;
using NewWindowRequested =
    ComHandler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>;
using WebMessageReceived =
    ComHandler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler>;
using DocumentTitleChanged =
    ComHandler<ICoreWebView2DocumentTitleChangedEventHandler, IID_ICoreWebView2DocumentTitleChangedEventHandler>;
using NavigationCompleted =
    ComHandler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler>;
using FullScreenElementChanged = ComHandler<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                                            IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler>;
using PermissionRequested =
    ComHandler<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler>;
using ProcessFailed = ComHandler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>;
using ScriptExecuted =
    ComHandler<ICoreWebView2ExecuteScriptCompletedHandler, IID_ICoreWebView2ExecuteScriptCompletedHandler>;
using NewBrowserVersionAvailable = ComHandler<ICoreWebView2NewBrowserVersionAvailableEventHandler,
                                              IID_ICoreWebView2NewBrowserVersionAvailableEventHandler>;
using BrowserProcessExited = ComHandler<ICoreWebView2BrowserProcessExitedEventHandler,
                                        IID_ICoreWebView2BrowserProcessExitedEventHandler>;
using DocumentScriptAdded = ComHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                       IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>;

inline const IID& controller2_id = IID_ICoreWebView2Controller2;
inline const IID& controller3_id = IID_ICoreWebView2Controller3;
inline const IID& environment5_id = IID_ICoreWebView2Environment5;
inline const IID& navigation_completed2_id = IID_ICoreWebView2NavigationCompletedEventArgs2;

// A new handler, owned by the caller until it is handed over (WebView2 takes its own reference).
template <class Handler, class Function>
auto handler(Function function) {
  using Interface = typename Handler::Interface;
  return ComPtr<Interface>::adopt(new Handler(std::move(function)));
}

}  // namespace kestal::win::wv2

namespace kestal::win {

// Success, or the failed call's result in words.
inline WebViewStatus status_of(HRESULT result, std::string_view what) {
  if (SUCCEEDED(result)) return std::nullopt;
  return WebViewError{hresult_text(what, result)};
}

// A string WebView2 handed out, in UTF-8; empty when there was none.
inline std::string text_of(const CoTaskText& text) { return text.get() ? to_utf8(text.get()) : std::string(); }

}  // namespace kestal::win
