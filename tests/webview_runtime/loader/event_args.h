// The argument objects handed to the program's event handlers; what a handler sets on them is
// read back after every handler has run.
#pragma once

#include <optional>
#include <string>

#include "com_object.h"

namespace kestal::webview_runtime {

// Carries a navigation that has not gone ahead yet. The raising code reads cancelled() once the
// handlers are done, so it must hold its own reference until then.
class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::string uri, bool redirected, bool user_initiated, UINT64 navigation_id)
      : uri_(std::move(uri)), redirected_(redirected), user_initiated_(user_initiated), id_(navigation_id) {}
  // False unless a handler called put_Cancel with a non-zero value.
  bool cancelled() const { return cancel_; }

  // The caller gets its own wide copy of the address and frees it with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_string(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return put_out(value, user_initiated_); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return put_out(value, redirected_); }
  // Headers are not offered: the out pointer is left unwritten, so a handler must test the result
  // before using it.
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return put_out(value, cancel_); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    // The last handler to write wins: a later one can take back an earlier cancel by passing
    // FALSE, and can see it first through get_Cancel.
    cancel_ = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override { return put_out(value, id_); }

 private:
  bool answers(REFIID riid) const override { return iid_in(riid, {&IID_ICoreWebView2NavigationStartingEventArgs}); }
  std::string uri_;
  bool redirected_;
  bool user_initiated_;
  // NavigationCompletedArgs carries an id of the same type, which lets a handler pair the start of
  // a navigation with its end.
  UINT64 id_;
  bool cancel_ = false;
};

// Asks the program what to do with a window the page wants to open. The only answer it can give is
// the handled flag, as supplying a web view of its own is refused.
class NewWindowRequestedArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowRequestedArgs(std::string uri, bool user_initiated) : uri_(std::move(uri)), user_initiated_(user_initiated) {}
  // Stays false when no handler claims the request, which leaves the decision to the raising code.
  bool handled() const { return handled_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_string(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
  // Null in every case, since put_NewWindow stores nothing.
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** value) override { return put_out(value, nullptr); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled_ = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return put_out(value, handled_); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return put_out(value, user_initiated_); }
  // With no deferral to take, a handler has to set its answer before it returns.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }

 private:
  bool answers(REFIID riid) const override { return iid_in(riid, {&IID_ICoreWebView2NewWindowRequestedEventArgs}); }
  std::string uri_;
  bool user_initiated_;
  bool handled_ = false;
};

// Holds one message from the page in two forms: JSON text, which is always there, and plain text,
// which exists only for a string message.
class WebMessageReceivedArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The caller decides whether the message was a string: without a value in text,
  // TryGetWebMessageAsString fails while get_WebMessageAsJson still works.
  WebMessageReceivedArgs(std::string source, std::string json, std::optional<std::string> text)
      : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return co_task_string(source_, value); }
  // A string message keeps its quotes in this form: the message hi reads as "hi" with the quotes
  // here, and as bare hi from TryGetWebMessageAsString.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override { return co_task_string(json_, value); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // WebView2 refuses a message that is not a string with E_INVALIDARG.
    if (!text_) return E_INVALIDARG;
    // An empty string message also gets here: the optional then holds a value, so it succeeds with
    // an empty text and is not mistaken for a non-string.
    return co_task_string(*text_, value);
  }

 private:
  bool answers(REFIID riid) const override { return iid_in(riid, {&IID_ICoreWebView2WebMessageReceivedEventArgs}); }
  std::string source_;
  std::string json_;
  // No value means not a string, which differs from an empty string.
  std::optional<std::string> text_;
};

// Reports the outcome of a navigation and takes nothing back, so it has no accessor for the
// raising code.
class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs2> {
 public:
  // Success, error status and HTTP status are stored as given and not checked against each other,
  // so the caller must pass a set that agrees.
  NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status, UINT64 navigation_id)
      : success_(success), status_(status), http_status_(http_status), id_(navigation_id) {}

  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override { return put_out(value, success_); }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
    return put_out(value, status_);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override { return put_out(value, id_); }
  // 0 when no HTTP answer came (a network error, a page from HTML text).
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override { return put_out(value, http_status_); }

 private:
  // Both versions are listed, so a handler given the first interface can query for the second to
  // reach the HTTP status.
  bool answers(REFIID riid) const override {
    return iid_in(riid, {&IID_ICoreWebView2NavigationCompletedEventArgs, &IID_ICoreWebView2NavigationCompletedEventArgs2});
  }
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  int http_status_;
  UINT64 id_;
};

// Asks the program to allow or deny one permission for the page at the given address; the raising
// code acts on state() afterwards.
class PermissionRequestedArgs final : public ComObject<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  PermissionRequestedArgs(std::string uri, COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated)
      : uri_(std::move(uri)), kind_(kind), user_initiated_(user_initiated) {}
  // Still DEFAULT when no handler chose, so the raising code needs a rule of its own for that
  // case.
  COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override { return co_task_string(uri_, value); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) override {
    return put_out(value, kind_);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return put_out(value, user_initiated_); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* value) override { return put_out(value, state_); }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    // Stored without a range check, and a later handler overwrites an earlier one's choice.
    state_ = value;
    return S_OK;
  }
  // As there is no deferral, a program cannot put the question to its user and answer after the
  // handler has returned.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }

 private:
  bool answers(REFIID riid) const override { return iid_in(riid, {&IID_ICoreWebView2PermissionRequestedEventArgs}); }
  std::string uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  bool user_initiated_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

// Only the kind of failure is passed on; this first version of the interface has no further
// detail.
class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
    return put_out(value, kind_);
  }

 private:
  bool answers(REFIID riid) const override { return iid_in(riid, {&IID_ICoreWebView2ProcessFailedEventArgs}); }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// Created by the environment's sink for a browserExited event, with the kind taken from that
// event.
class BrowserProcessExitedArgs final : public ComObject<ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  explicit BrowserProcessExitedArgs(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) override {
    return put_out(value, kind_);
  }
  // Chromium's process is the bridge's child on the Linux side; no Windows process has its id.
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override { return put_out(value, 0); }

 private:
  // Only the IID of this one interface is matched, the same one that the handler's parameter
  // already has.
  bool answers(REFIID riid) const override { return iid_in(riid, {&IID_ICoreWebView2BrowserProcessExitedEventArgs}); }
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind_;
};

}  // namespace kestal::webview_runtime
