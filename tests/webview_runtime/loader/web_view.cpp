/*
 * Carries the program's ICoreWebView2 calls to the bridge as JSON messages tagged with the view's
 * number, and brings the bridge's events back as COM callbacks. Methods record the call, check
 * their arguments and the closed state, then send; results arrive later, through a reply or
 * through on_event. That function also updates the cached source, title and full-screen state,
 * which the getters read without asking the bridge. Closing is final: it detaches the view from
 * the session, drops the handlers and destroys the window.
 */
#include "web_view.h"

#include "event_args.h"

namespace kestal::webview_runtime {
namespace {

nlohmann::json view_op(const char* op, long long view) { return {{"op", op}, {"view", view}}; }

}  // namespace

// The input callback holds a plain pointer to this view, which works because page_ is a member and
// close() destroys its window.
WebView::WebView(std::shared_ptr<BridgeSession> session, long long view, HWND parent, RECT bounds)
    : session_(std::move(session)),
      view_(view),
      page_(parent, bounds,
            [this](nlohmann::json input) {
              input["op"] = "input";
              input["view"] = view_;
              session_->send(input);
            }),
      settings_(new Settings(session_)) {
  // Attaching comes last, when the members the callback uses are built. It captures this without a
  // reference, so the session does not keep the view alive, and close() has to detach before the
  // object goes.
  session_->attach_view(view_, [this](const nlohmann::json& event, std::shared_ptr<Frame> frame) {
    on_event(event, std::move(frame));
  });
}

WebView::~WebView() { close(); }

void WebView::close() {
  // The controller, a browser exit and the destructor can each end up here; the flag lets the
  // first one do the work. It is set before anything else so that code re-entered from the steps
  // below already sees a closed view.
  if (closed_) return;
  closed_ = true;
  session_->detach_view(view_);
  session_->send(view_op("closeView", view_));
  // A handler that holds a reference to this view would form a circle with it; dropping the
  // handlers breaks that circle.
  navigation_starting_.clear();
  navigation_completed_.clear();
  new_window_requested_.clear();
  web_message_received_.clear();
  document_title_changed_.clear();
  full_screen_changed_.clear();
  permission_requested_.clear();
  process_failed_.clear();
  page_.destroy();
}

// The child window needs the position as well, but the page only needs its size: {10, 20, 810,
// 620} is sent as width 800 and height 600.
void WebView::resize(RECT bounds) {
  page_.move(bounds);
  auto op = view_op("bounds", view_);
  op["width"] = bounds.right - bounds.left;
  op["height"] = bounds.bottom - bounds.top;
  session_->send(op);
}

// RGB has no alpha, so the local window paints the colour opaque and only the bridge gets the
// alpha value.
void WebView::set_background(COREWEBVIEW2_COLOR colour) {
  page_.set_background(RGB(colour.R, colour.G, colour.B));
  auto op = view_op("background", view_);
  op["r"] = colour.R;
  op["g"] = colour.G;
  op["b"] = colour.B;
  op["a"] = colour.A;
  session_->send(op);
}

// Dispatches one bridge event by its "ev" name; unknown names are ignored. For events that ask a
// question, the answer is read from the args as soon as raise returns, so a handler has to decide
// before it returns.
void WebView::on_event(const nlohmann::json& event, std::shared_ptr<Frame> frame) {
  if (closed_) return;
  ComRef<WebView> self = ComRef<WebView>::add_ref(this);  // a handler may release the last reference
  const std::string kind = event.value("ev", "");
  // Returns the question's own number in "ask", which ties the answer to it; an event without one
  // is answered with 0.
  const auto answer = [&](nlohmann::json fields) {
    fields["op"] = "answer";
    fields["view"] = view_;
    fields["ask"] = event.value("ask", 0LL);
    session_->send(fields);
  };
  if (kind == "frame") {
    // A null frame is skipped, so the last picture stays on screen.
    if (frame) page_.show_frame(std::move(frame));
  } else if (kind == "navigationStarting") {
    // The counter is raised before use, so the first navigation gets 1. The completed event below
    // reports the current number without raising it, which lets a handler pair the two.
    ComRef<NavigationStartingArgs> args(new NavigationStartingArgs(event.value("uri", ""), event.value("redirected", false),
                                                                   event.value("user", false), ++navigation_id_));
    // Set before the handlers run, so that a script run from inside one is already sent with
    // afterStarting true. A cancelled navigation makes no document, so the flag is taken back.
    navigation_started_ = true;
    navigation_starting_.raise(static_cast<ICoreWebView2*>(this), args.get());
    if (args->cancelled()) navigation_started_ = false;
    answer({{"cancel", args->cancelled()}});
  } else if (kind == "navigationCompleted") {
    navigation_started_ = false;
    ComRef<NavigationCompletedArgs> args(new NavigationCompletedArgs(
        event.value("success", false), static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(event.value("status", 0)),
        event.value("http", 0), navigation_id_));
    navigation_completed_.raise(static_cast<ICoreWebView2*>(this), args.get());
  } else if (kind == "source") {
    // The new document is in place from here, so later scripts no longer have to wait for it. An
    // event without a uri keeps the old source.
    navigation_started_ = false;
    source_ = event.value("uri", source_);
  } else if (kind == "title") {
    title_ = event.value("title", "");
    document_title_changed_.raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
  } else if (kind == "fullScreen") {
    const bool on = event.value("on", false);
    // A repeated state raises nothing; handlers hear of changes only.
    if (on == full_screen_) return;
    full_screen_ = on;
    full_screen_changed_.raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
  } else if (kind == "newWindow") {
    ComRef<NewWindowRequestedArgs> args(new NewWindowRequestedArgs(event.value("uri", ""), event.value("user", false)));
    new_window_requested_.raise(static_cast<ICoreWebView2*>(this), args.get());
    answer({{"handled", args->handled()}});
  } else if (kind == "webMessage") {
    // Text stays empty unless the page's message was a string, which keeps a missing text distinct
    // from an empty one.
    std::optional<std::string> text;
    if (event.contains("text") && event["text"].is_string()) text = event["text"].get<std::string>();
    ComRef<WebMessageReceivedArgs> args(
        new WebMessageReceivedArgs(event.value("source", ""), event.value("json", "null"), std::move(text)));
    web_message_received_.raise(static_cast<ICoreWebView2*>(this), args.get());
  } else if (kind == "permission") {
    // Only the clipboard read reaches the program; Chromium decides nothing else here.
    ComRef<PermissionRequestedArgs> args(new PermissionRequestedArgs(
        event.value("uri", ""), COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, event.value("user", false)));
    permission_requested_.raise(static_cast<ICoreWebView2*>(this), args.get());
    // A state other than ALLOW, the undecided default included, is sent as a denial.
    answer({{"state", args->state() == COREWEBVIEW2_PERMISSION_STATE_ALLOW ? "allow" : "deny"}});
  } else if (kind == "processFailed") {
    const auto failed = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(event.value("kind", 0));
    ComRef<ProcessFailedArgs> args(new ProcessFailedArgs(failed));
    process_failed_.raise(static_cast<ICoreWebView2*>(this), args.get());
    // As with WebView2, the web views of a browser that exited are closed: every later call on
    // them fails with ERROR_INVALID_STATE.
    if (failed == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) close();
  }
}

// The call's name is recorded before refusing, so a test can see that the program tried it.
HRESULT WebView::not_implemented(const char* call) {
  session_->record(call);
  return E_NOTIMPL;
}

// The caller gets a reference of its own, hence the AddRef before the pointer is handed out.
// Repeated calls return the same object, so settings put through one pointer are seen through the
// others.
HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  session_->record("ICoreWebView2::get_Settings");
  if (!settings) return E_POINTER;
  if (closed_) return closed_error;
  settings_->AddRef();
  *settings = settings_.get();
  return S_OK;
}

// Gives the address from the last "source" event, so right after Navigate it still names the
// previous document.
HRESULT WebView::get_Source(LPWSTR* uri) {
  session_->record("ICoreWebView2::get_Source");
  if (closed_) return closed_error;
  return co_task_string(source_, uri);
}

// S_OK means the request was sent, not that the page loaded; success or failure comes with the
// NavigationCompleted event.
HRESULT WebView::Navigate(LPCWSTR uri) {
  const std::string text = utf8(uri);
  session_->record("ICoreWebView2::Navigate", {{"uri", text}});
  if (!uri) return E_POINTER;
  if (closed_) return closed_error;
  auto op = view_op("navigate", view_);
  op["uri"] = text;
  session_->send(op);
  return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
  const std::string text = utf8(html);
  session_->record("ICoreWebView2::NavigateToString", {{"html", text}});
  if (!html) return E_POINTER;
  if (closed_) return closed_error;
  auto op = view_op("navigateToString", view_);
  op["html"] = text;
  session_->send(op);
  return S_OK;
}

HRESULT WebView::Reload() {
  session_->record("ICoreWebView2::Reload");
  if (closed_) return closed_error;
  session_->send(view_op("reload", view_));
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  const std::string text = utf8(script);
  session_->record("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", {{"script", text}});
  if (!script) return E_POINTER;
  if (closed_) return closed_error;
  auto op = view_op("addInitScript", view_);
  op["script"] = text;
  // The id is made here rather than by the bridge: the first script gets "1", the next "2". A
  // number is used up even when the bridge then reports a failure.
  const std::string id = std::to_string(++next_script_);
  // The reply comes after this method has returned, so the lambda holds the handler through share.
  // The handler is optional, and without one the reply is dropped.
  session_->request(op, [id, held = share<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(handler)](const nlohmann::json& reply) {
    if (!*held) return;
    const bool ok = reply.value("ok", false);
    (*held)->Invoke(ok ? S_OK : E_FAIL, ok ? wide(id).c_str() : nullptr);
  });
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  const std::string text = utf8(script);
  session_->record("ICoreWebView2::ExecuteScript", {{"script", text}});
  if (!script) return E_POINTER;
  if (closed_) return closed_error;
  auto op = view_op("executeScript", view_);
  op["script"] = text;
  // Tells the bridge whether a navigation is under way, in which case the script belongs to the
  // coming document and not to the one still shown.
  op["afterStarting"] = navigation_started_;
  session_->request(op, [held = share<ICoreWebView2ExecuteScriptCompletedHandler>(handler)](
                            const nlohmann::json& reply) {
    if (!*held) return;
    // A failed script still calls the handler, with E_FAIL and the JSON text null, so a caller
    // waiting for completion is not left hanging.
    if (!reply.value("ok", false)) {
      (*held)->Invoke(E_FAIL, L"null");
      return;
    }
    (*held)->Invoke(S_OK, wide(reply.value("json", "null")).c_str());
  });
  return S_OK;
}

// The title is the one from the last "title" event, and empty before the first.
HRESULT WebView::get_DocumentTitle(LPWSTR* title) {
  session_->record("ICoreWebView2::get_DocumentTitle");
  if (closed_) return closed_error;
  return co_task_string(title_, title);
}

HRESULT WebView::get_ContainsFullScreenElement(BOOL* value) {
  session_->record("ICoreWebView2::get_ContainsFullScreenElement");
  if (!value) return E_POINTER;
  if (closed_) return closed_error;
  *value = full_screen_ ? TRUE : FALSE;
  return S_OK;
}

// Defines an add and remove pair over one handler list; #Event puts the name into the record, as
// in "ICoreWebView2::add_ProcessFailed". Adding fails once the view is closed, which keeps the
// emptied lists empty, while removing stays possible so that a program can unregister during its
// own shutdown.
#define KESTAL_EVENT(Event, Handler, list)                                                   \
  HRESULT WebView::add_##Event(Handler* h, EventRegistrationToken* t) {                       \
    session_->record("ICoreWebView2::add_" #Event);                                           \
    if (closed_) return closed_error;                                                         \
    return list.add(h, t);                                                                    \
  }                                                                                           \
  HRESULT WebView::remove_##Event(EventRegistrationToken t) {                                 \
    session_->record("ICoreWebView2::remove_" #Event);                                        \
    return list.remove(t);                                                                    \
  }
KESTAL_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_starting_)
KESTAL_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, navigation_completed_)
KESTAL_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_window_requested_)
KESTAL_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, web_message_received_)
KESTAL_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, document_title_changed_)
KESTAL_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler, full_screen_changed_)
KESTAL_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, permission_requested_)
KESTAL_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed_)
#undef KESTAL_EVENT

// What the program does not use answers E_NOTIMPL, and is still recorded.
#define KESTAL_UNUSED_EVENT(Event, Handler)                                                                        \
  HRESULT WebView::add_##Event(Handler*, EventRegistrationToken*) { return not_implemented("ICoreWebView2::add_" #Event); } \
  HRESULT WebView::remove_##Event(EventRegistrationToken) { return not_implemented("ICoreWebView2::remove_" #Event); }
KESTAL_UNUSED_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
KESTAL_UNUSED_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
KESTAL_UNUSED_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
KESTAL_UNUSED_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
KESTAL_UNUSED_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
KESTAL_UNUSED_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
KESTAL_UNUSED_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
KESTAL_UNUSED_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
#undef KESTAL_UNUSED_EVENT

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) {
  // This and the stubs below ignore the closed state and answer E_NOTIMPL either way.
  return not_implemented("ICoreWebView2::RemoveScriptToExecuteOnDocumentCreated");
}
HRESULT WebView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                ICoreWebView2CapturePreviewCompletedHandler*) {
  return not_implemented("ICoreWebView2::CapturePreview");
}
HRESULT WebView::PostWebMessageAsJson(LPCWSTR) { return not_implemented("ICoreWebView2::PostWebMessageAsJson"); }
HRESULT WebView::PostWebMessageAsString(LPCWSTR) { return not_implemented("ICoreWebView2::PostWebMessageAsString"); }
HRESULT WebView::CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) {
  return not_implemented("ICoreWebView2::CallDevToolsProtocolMethod");
}
// Like the other stubs with an output pointer, this leaves the target unwritten, so a caller has
// to look at the HRESULT before reading it.
HRESULT WebView::get_BrowserProcessId(UINT32*) { return not_implemented("ICoreWebView2::get_BrowserProcessId"); }
HRESULT WebView::get_CanGoBack(BOOL*) { return not_implemented("ICoreWebView2::get_CanGoBack"); }
HRESULT WebView::get_CanGoForward(BOOL*) { return not_implemented("ICoreWebView2::get_CanGoForward"); }
HRESULT WebView::GoBack() { return not_implemented("ICoreWebView2::GoBack"); }
HRESULT WebView::GoForward() { return not_implemented("ICoreWebView2::GoForward"); }
HRESULT WebView::GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) {
  return not_implemented("ICoreWebView2::GetDevToolsProtocolEventReceiver");
}
HRESULT WebView::Stop() { return not_implemented("ICoreWebView2::Stop"); }
HRESULT WebView::AddHostObjectToScript(LPCWSTR, VARIANT*) { return not_implemented("ICoreWebView2::AddHostObjectToScript"); }
HRESULT WebView::RemoveHostObjectFromScript(LPCWSTR) {
  return not_implemented("ICoreWebView2::RemoveHostObjectFromScript");
}
HRESULT WebView::OpenDevToolsWindow() { return not_implemented("ICoreWebView2::OpenDevToolsWindow"); }
HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  return not_implemented("ICoreWebView2::AddWebResourceRequestedFilter");
}
// To implement a stub, follow the working methods: record first, then check the pointers, then
// closed_, then send.
HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  return not_implemented("ICoreWebView2::RemoveWebResourceRequestedFilter");
}

}  // namespace kestal::webview_runtime
