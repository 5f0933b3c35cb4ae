// One web view: the ICoreWebView2 the program drives, backed by one page in the bridge's
// Chromium and painted into a child window of the program's window.
#pragma once

#include <memory>
#include <string>

#include "bridge_session.h"
#include "com_object.h"
#include "page_window.h"

namespace kestal::webview_runtime {

// Keeps the switches a program sets on its web view. A put records the call and stores the value
// for the matching get; the class sends no operation to the page, so a switch does not change how
// the page behaves.
class Settings final : public ComObject<ICoreWebView2Settings> {
 public:
  // Sharing the session lets a program that still holds the settings go on using them after the
  // view itself is gone.
  explicit Settings(std::shared_ptr<BridgeSession> session) : session_(std::move(session)) {}

// Makes a getter and a setter over the field called Name_, so IsScriptEnabled uses
// IsScriptEnabled_. The record holds a plain true or false while the field keeps the BOOL as
// given: putting 5 records true and reads back as 5. Neither function looks at whether the view is
// closed, and reads are not recorded.
#define KESTAL_SETTING(Name)                                                  \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                \
    if (!value) return E_POINTER;                                             \
    *value = Name##_;                                                         \
    return S_OK;                                                              \
  }                                                                           \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                 \
    session_->record("ICoreWebView2Settings::put_" #Name, {{"value", value != FALSE}}); \
    Name##_ = value;                                                          \
    return S_OK;                                                              \
  }
  // Each name listed here needs a field with a trailing underscore among the private members.
  KESTAL_SETTING(IsScriptEnabled)
  KESTAL_SETTING(IsWebMessageEnabled)
  KESTAL_SETTING(AreDefaultScriptDialogsEnabled)
  KESTAL_SETTING(IsStatusBarEnabled)
  KESTAL_SETTING(AreDevToolsEnabled)
  KESTAL_SETTING(AreDefaultContextMenusEnabled)
  KESTAL_SETTING(AreHostObjectsAllowed)
  KESTAL_SETTING(IsZoomControlEnabled)
  KESTAL_SETTING(IsBuiltInErrorPageEnabled)
#undef KESTAL_SETTING

 private:
  // Names the base settings interface alone; a later one such as ICoreWebView2Settings2 must not
  // be claimed, since its methods are not implemented.
  bool answers(REFIID riid) const override { return iid_in(riid, {&IID_ICoreWebView2Settings}); }
  std::shared_ptr<BridgeSession> session_;
  // WebView2's defaults: everything on.
  BOOL IsScriptEnabled_ = TRUE, IsWebMessageEnabled_ = TRUE, AreDefaultScriptDialogsEnabled_ = TRUE,
       IsStatusBarEnabled_ = TRUE, AreDevToolsEnabled_ = TRUE, AreDefaultContextMenusEnabled_ = TRUE,
       AreHostObjectsAllowed_ = TRUE, IsZoomControlEnabled_ = TRUE, IsBuiltInErrorPageEnabled_ = TRUE;
};

// A reference-counted object with two stages, open and closed, and no way back. Closing does not
// free it: the program may hold its pointer for longer, and the implemented calls then answer
// closed_error, apart from removing handlers.
class WebView final : public ComObject<ICoreWebView2> {
 public:
  // The caller chooses the view number, which goes into each operation sent and selects the events
  // delivered here. If the parent is not a window the view still works with the bridge, but shows
  // nothing.
  WebView(std::shared_ptr<BridgeSession> session, long long view, HWND parent, RECT bounds);
  // Closes the view if nobody has, so releasing the last reference is enough to end the page.
  ~WebView() override;

  // What the controller does to the view.
  void close();
  // Also turns true without a call from the controller, when the bridge reports that the browser
  // process exited.
  bool closed() const { return closed_; }
  // The reference is valid only as long as the view. After close() the page has no window and its
  // handle() is null.
  PageWindow& page() { return page_; }
  // Moves the local window and tells the bridge the new size; both are needed, or the frames would
  // no longer fit the window.
  void resize(RECT bounds);
  void set_background(COREWEBVIEW2_COLOR colour);
  // Remains usable after close(), since the view keeps its share of the session until it is
  // destroyed.
  BridgeSession& session() { return *session_; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  // The string is allocated with CoTaskMemAlloc and the caller frees it with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  // For the implemented events, add fails with closed_error on a closed view and remove does not.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) override;
  // Events the program does not use keep their place in the interface, because COM calls go by
  // position in the method table.
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken t) override;
  // The script's id reaches the caller only through the handler, and only on success; on failure
  // the handler gets a null id.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override;
  // Answers E_NOTIMPL, so an id from the method above cannot be used to take the script back.
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  // The result arrives in the handler as JSON text, after this call has returned.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) override;
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, ICoreWebView2CapturePreviewCompletedHandler*) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override;
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override;
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override;
  HRESULT STDMETHODCALLTYPE GoBack() override;
  HRESULT STDMETHODCALLTYPE GoForward() override;
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken t) override;
  // Allocates its string as get_Source does, with the same duty on the caller to free it.
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override;
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler* h, EventRegistrationToken* t) override;
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken t) override;
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override;
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override;

 private:
  bool answers(REFIID riid) const override { return iid_in(riid, {&IID_ICoreWebView2}); }
  // Runs through the callback the constructor attaches, and may call program code that closes or
  // releases this view before it returns.
  void on_event(const nlohmann::json& event, std::shared_ptr<Frame> frame);
  // Expects the full name with its interface, such as "ICoreWebView2::Stop", as the working
  // methods record theirs.
  HRESULT not_implemented(const char* call);

  // Declared first because members are built in this order: settings_ is made from session_, and
  // the page's input callback uses it. Destruction runs in reverse, so the session pointer
  // outlives both.
  std::shared_ptr<BridgeSession> session_;
  long long view_;
  PageWindow page_;
  ComRef<Settings> settings_;
  // Set once by close() and not reset.
  bool closed_ = false;
  // What get_Source gives until the first "source" event arrives.
  std::string source_ = "about:blank";
  std::string title_;
  bool full_screen_ = false;
  // Number of the latest navigation; 0 means none has started.
  UINT64 navigation_id_ = 0;
  // A NavigationStarting was raised and not refused, and its navigation has not yet committed
  // or ended: a script asked for now belongs to the document it makes.
  bool navigation_started_ = false;
  // The last script id given out, so the first script gets 1.
  long long next_script_ = 0;
  // These lists are filled by the add methods, raised from on_event and emptied by close(). A new
  // event needs its list added to close() as well, or its handlers would be held for as long as
  // the view exists.
  HandlerList<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  HandlerList<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
  HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
  HandlerList<ICoreWebView2DocumentTitleChangedEventHandler> document_title_changed_;
  HandlerList<ICoreWebView2ContainsFullScreenElementChangedEventHandler> full_screen_changed_;
  HandlerList<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
  HandlerList<ICoreWebView2ProcessFailedEventHandler> process_failed_;
};

}  // namespace kestal::webview_runtime
