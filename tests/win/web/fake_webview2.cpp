// The fake WebView2 objects, written against the C form of the SDK header: each object is its
// vtable of named members, so unused members need no code of their own.
#define CINTERFACE
#include "web/fake_webview2.h"

#include <WebView2.h>

#include <cwchar>
#include <map>
#include <string>
#include <utility>

namespace kestal::test::fake_webview2 {
namespace {

// Converts to UTF-8 in two calls, the first only measuring. Passing -1 makes the count include the
// terminator: L"ab" measures 3, so the string gets length 2. The second call then writes all 3
// bytes, its last landing on the string's own terminator. A null pointer becomes "(null)", so it
// can be told from empty text in the call list.
std::string narrow(const wchar_t* text) {
  if (!text) return "(null)";
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  // Empty text measures 1, just the terminator, and a failed measurement gives 0. Both leave the
  // string empty and need no second call.
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Text handed out through a COM out parameter belongs to the receiver, who frees it with
// CoTaskMemFree, so it has to come from the matching allocator. The extra element holds the
// terminator. Gives null when the allocation fails.
LPWSTR task_copy(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Every fake object starts with its vtable pointer, then its reference count.
struct Header {
  // The reference counting below casts each object to this layout, so Environment, Controller,
  // WebView and Args must keep their interface first and the count straight after it. In the C
  // form an interface is a struct holding just its vtable pointer.
  const void* vtbl;
  long refs;
};

// One event registration. The handler is kept as plain IUnknown so that a single map can hold the
// handlers of every event; handler_for casts it back by event name. The entry owns the reference
// that register_handler took.
struct Registered {
  std::string event;
  IUnknown* handler;
};

// All that a test can change by its calls and that reset() puts back by assigning a fresh State.
// The handler pointers are raw and each stands for one owned reference, so they must be released
// before the State holding them is overwritten.
struct State {
  std::vector<std::string> calls;
  HRESULT create_environment_result = S_OK;
  bool controller2 = true, controller3 = true;
  // Creations not yet answered, oldest first.
  std::vector<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*> environments_done;
  std::vector<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*> controllers_done;
  std::vector<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*> scripts_done;
  ICoreWebView2NewBrowserVersionAvailableEventHandler* update_handler = nullptr;
  // When false, environment_query refuses the Environment2 to Environment5 interfaces together and
  // leaves only the first one.
  bool environment5 = true;
  std::map<INT64, ICoreWebView2BrowserProcessExitedEventHandler*> exit_handlers;
  std::map<INT64, Registered> handlers;
  // Shared by handlers and exit_handlers, so a token from one is not found in the other. Counting
  // starts at 1, which leaves a zeroed token matching no entry.
  INT64 next_token = 1;
  std::wstring source = L"about:blank";
  std::wstring title;
  BOOL full_screen = FALSE;
};
State state;

// Fails the call as well as recording it, so a backend that checks results sees an error, and a
// test comparing the call list sees the stray entry.
HRESULT STDMETHODCALLTYPE unexpected(void*) {
  state.calls.push_back("unexpected call");
  return E_NOTIMPL;
}
// Every member records an unexpected call until the fake gives it a body.
template <class Vtbl>
void fill_unexpected(Vtbl& vtbl) {
  // A C vtable is nothing but function pointers, so it can be walked as an array: a table with
  // just the three IUnknown members would be 24 / 8 = 3 slots in a 64-bit build. This overwrites
  // every slot, so it has to run before any real body is assigned.
  auto** slots = reinterpret_cast<void**>(&vtbl);
  for (std::size_t k = 0; k < sizeof(Vtbl) / sizeof(void*); ++k) slots[k] = reinterpret_cast<void*>(&unexpected);
}

// A template only so that the signature fits the vtable member of each interface; the count itself
// is reached through Header.
template <class T>
ULONG STDMETHODCALLTYPE add_ref(T* self) {
  return ++reinterpret_cast<Header*>(self)->refs;
}
// Only counts. The fakes are globals or stack objects, so reaching zero frees nothing, and a
// release too many shows up as a lower total in outstanding_references().
template <class T>
ULONG STDMETHODCALLTYPE release(T* self) {
  return --reinterpret_cast<Header*>(self)->refs;
}
// Answers with the same pointer whatever interface is asked for. The query functions that must
// refuse some interfaces check the id first and come here only to hand out the counted reference.
template <class T>
HRESULT STDMETHODCALLTYPE query_self(T* self, REFIID, void** out) {
  ++reinterpret_cast<Header*>(self)->refs;
  *out = self;
  return S_OK;
}

// The three long-lived objects; each holds one reference of its own.
struct Environment {
  // Declared as the newest interface the fake offers. Each newer WebView2 environment interface
  // extends the one before it, so the same table also serves callers holding the older types.
  // Until reset() has run, the table pointer is null and the count is 0.
  ICoreWebView2Environment5 iface;
  long refs;
} environment;
struct Controller {
  ICoreWebView2Controller3 iface;
  long refs;
} controller;
struct WebView {
  ICoreWebView2 iface;
  long refs;
} webview;

ICoreWebView2Environment5Vtbl environment_vtbl;
ICoreWebView2Controller3Vtbl controller_vtbl;
ICoreWebView2Vtbl webview_vtbl;

// Only queues the request: S_OK means accepted, and the answer comes when the test calls
// complete_controller(). The added reference keeps the handler alive in between, as the caller may
// drop its own once this returns. A parent that is not a live window is noted in the recorded
// call.
HRESULT STDMETHODCALLTYPE create_controller(ICoreWebView2Environment5*, HWND parent,
                                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  state.calls.push_back(std::string("Environment.CreateCoreWebView2Controller") + (::IsWindow(parent) ? "" : " no window"));
  done->lpVtbl->AddRef(done);
  state.controllers_done.push_back(done);
  return S_OK;
}

// Lets a test play an older runtime. With environment5 off, a query for any of the newer
// interfaces gets E_NOINTERFACE and a null pointer, while IUnknown and the first environment
// interface still succeed.
HRESULT STDMETHODCALLTYPE environment_query(ICoreWebView2Environment5* self, REFIID id, void** out) {
  const bool known = IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ICoreWebView2Environment) ||
                     (state.environment5 && (IsEqualIID(id, IID_ICoreWebView2Environment2) ||
                                             IsEqualIID(id, IID_ICoreWebView2Environment3) ||
                                             IsEqualIID(id, IID_ICoreWebView2Environment4) ||
                                             IsEqualIID(id, IID_ICoreWebView2Environment5)));
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return query_self(self, id, out);
}

// The two switches are independent, so a test can refuse Controller3 while still offering
// Controller2. The first controller interface is available under any setting.
HRESULT STDMETHODCALLTYPE controller_query(ICoreWebView2Controller3* self, REFIID id, void** out) {
  const bool known = IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ICoreWebView2Controller) ||
                     (state.controller2 && IsEqualIID(id, IID_ICoreWebView2Controller2)) ||
                     (state.controller3 && IsEqualIID(id, IID_ICoreWebView2Controller3));
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return query_self(self, id, out);
}

// After a reset the first handler gets token 1 and the next token 2. Tokens only grow, so the
// map's key order is also the order of registration, which the raise functions rely on.
void register_handler(const char* event, IUnknown* handler, EventRegistrationToken* token) {
  handler->lpVtbl->AddRef(handler);
  token->value = state.next_token++;
  state.handlers[token->value] = {event, handler};
  state.calls.push_back(std::string("WebView.add_") + event);
}
// The token must exist and belong to the same event. If token 1 came from add_NavigationStarting,
// passing it to remove_ProcessFailed records "with a wrong token" and leaves the handler
// registered.
void remove_handler(const char* event, EventRegistrationToken token) {
  auto it = state.handlers.find(token.value);
  if (it == state.handlers.end() || it->second.event != event) {
    state.calls.push_back(std::string("WebView.remove_") + event + " with a wrong token");
    return;
  }
  // Gives back the reference taken at registration while the entry still holds the pointer;
  // erasing alone would leak it.
  it->second.handler->lpVtbl->Release(it->second.handler);
  state.handlers.erase(it);
  state.calls.push_back(std::string("WebView.remove_") + event);
}
// Finds the earliest registration for the event, or null when there is none, in which case a raise
// reaches nobody. The pointer is borrowed from the map, with no reference added. The cast is right
// only if Handler is the type that FAKE_EVENT paired with this name.
template <class Handler>
Handler* handler_for(const char* event) {
  for (auto& [token, registered] : state.handlers) {
    if (registered.event == event) return reinterpret_cast<Handler*>(registered.handler);
  }
  return nullptr;
}

// Defines the add and remove members for one event. The event name is turned into the string
// stored with the handler, so the names given to handler_for must match it letter for letter. The
// lambdas capture nothing, because only then can they become plain function pointers in the table.
#define FAKE_EVENT(Event, Handler)                                                                 \
  webview_vtbl.add_##Event = [](ICoreWebView2*, Handler* h, EventRegistrationToken* token) {      \
    register_handler(#Event, reinterpret_cast<IUnknown*>(h), token);                              \
    return S_OK;                                                                                  \
  };                                                                                              \
  webview_vtbl.remove_##Event = [](ICoreWebView2*, EventRegistrationToken token) {                \
    remove_handler(#Event, token);                                                                \
    return S_OK;                                                                                  \
  };

// Each table is first filled with the recording stub and then given its real members, in that
// order, since the fill overwrites everything. reset() calls this before pointing the objects at
// the tables.
void build_vtables() {
  fill_unexpected(environment_vtbl);
  environment_vtbl.QueryInterface = environment_query;
  environment_vtbl.AddRef = add_ref<ICoreWebView2Environment5>;
  environment_vtbl.Release = release<ICoreWebView2Environment5>;
  environment_vtbl.CreateCoreWebView2Controller = create_controller;
  environment_vtbl.add_BrowserProcessExited = [](ICoreWebView2Environment5*, ICoreWebView2BrowserProcessExitedEventHandler* h,
                                                 EventRegistrationToken* token) {
    state.calls.push_back("Environment5.add_BrowserProcessExited");
    h->lpVtbl->AddRef(h);
    token->value = state.next_token++;
    state.exit_handlers[token->value] = h;
    return S_OK;
  };
  environment_vtbl.remove_BrowserProcessExited = [](ICoreWebView2Environment5*, EventRegistrationToken token) {
    // A successful removal is not recorded; only an unknown token leaves an entry in the call
    // list.
    const auto found = state.exit_handlers.find(token.value);
    if (found == state.exit_handlers.end()) {
      state.calls.push_back("Environment5.remove_BrowserProcessExited with a wrong token");
      return S_OK;
    }
    found->second->lpVtbl->Release(found->second);
    state.exit_handlers.erase(found);
    return S_OK;
  };
  environment_vtbl.add_NewBrowserVersionAvailable = [](ICoreWebView2Environment5*,
                                                       ICoreWebView2NewBrowserVersionAvailableEventHandler* h,
                                                       EventRegistrationToken* token) {
    state.calls.push_back("Environment.add_NewBrowserVersionAvailable");
    // There is room for one update handler. A second registration releases the first and takes its
    // place, unlike the exit handlers, which are kept side by side.
    if (state.update_handler) state.update_handler->lpVtbl->Release(state.update_handler);
    h->lpVtbl->AddRef(h);
    state.update_handler = h;
    // A fixed token is enough for a single slot. Removal checks for the same number, so the two
    // must change together.
    token->value = 4242;
    return S_OK;
  };
  environment_vtbl.remove_NewBrowserVersionAvailable = [](ICoreWebView2Environment5*, EventRegistrationToken token) {
    state.calls.push_back("Environment.remove_NewBrowserVersionAvailable");
    if (token.value == 4242 && state.update_handler) {
      // Empties the slot before releasing, so that anything the handler does while being destroyed
      // already finds it unregistered.
      auto* h = std::exchange(state.update_handler, nullptr);
      h->lpVtbl->Release(h);
    }
    return S_OK;
  };

  fill_unexpected(controller_vtbl);
  controller_vtbl.QueryInterface = controller_query;
  controller_vtbl.AddRef = add_ref<ICoreWebView2Controller3>;
  controller_vtbl.Release = release<ICoreWebView2Controller3>;
  controller_vtbl.put_Bounds = [](ICoreWebView2Controller3*, RECT r) {
    // Records the size and drops the position: left 10, right 810, top 20, bottom 620 gives
    // "800x600".
    state.calls.push_back("Controller.put_Bounds " + std::to_string(r.right - r.left) + "x" +
                          std::to_string(r.bottom - r.top));
    return S_OK;
  };
  controller_vtbl.put_IsVisible = [](ICoreWebView2Controller3*, BOOL on) {
    state.calls.push_back("Controller.put_IsVisible " + std::to_string(on));
    return S_OK;
  };
  controller_vtbl.get_CoreWebView2 = [](ICoreWebView2Controller3*, ICoreWebView2** out) {
    state.calls.push_back("Controller.get_CoreWebView2");
    // An interface returned through an out parameter carries a reference that the caller must
    // release. Until it does, outstanding_references() stays above zero.
    ++webview.refs;
    *out = &webview.iface;
    return S_OK;
  };
  // Only recorded. Registered handlers and references stay as they are, so a test can still see
  // what the backend failed to give back.
  controller_vtbl.Close = [](ICoreWebView2Controller3*) {
    state.calls.push_back("Controller.Close");
    return S_OK;
  };
  controller_vtbl.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller3*) {
    state.calls.push_back("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  };
  controller_vtbl.MoveFocus = [](ICoreWebView2Controller3*, COREWEBVIEW2_MOVE_FOCUS_REASON) {
    state.calls.push_back("Controller.MoveFocus");
    return S_OK;
  };
  controller_vtbl.put_DefaultBackgroundColor = [](ICoreWebView2Controller3*, COREWEBVIEW2_COLOR c) {
    // The order is alpha, red, green, blue: A 255, R 1, G 2, B 3 is recorded as "255 1 2 3".
    state.calls.push_back("Controller2.put_DefaultBackgroundColor " + std::to_string(c.A) + " " + std::to_string(c.R) +
                          " " + std::to_string(c.G) + " " + std::to_string(c.B));
    return S_OK;
  };
  // The scale value is left out of the record, so tests can check that the call was made but not
  // with what number.
  controller_vtbl.put_RasterizationScale = [](ICoreWebView2Controller3*, double) {
    state.calls.push_back("Controller3.put_RasterizationScale");
    return S_OK;
  };
  controller_vtbl.put_ShouldDetectMonitorScaleChanges = [](ICoreWebView2Controller3*, BOOL on) {
    state.calls.push_back("Controller3.put_ShouldDetectMonitorScaleChanges " + std::to_string(on));
    return S_OK;
  };

  fill_unexpected(webview_vtbl);
  webview_vtbl.QueryInterface = query_self<ICoreWebView2>;
  webview_vtbl.AddRef = add_ref<ICoreWebView2>;
  webview_vtbl.Release = release<ICoreWebView2>;
  webview_vtbl.Navigate = [](ICoreWebView2*, LPCWSTR uri) {
    state.calls.push_back("WebView.Navigate " + narrow(uri));
    return S_OK;
  };
  webview_vtbl.NavigateToString = [](ICoreWebView2*, LPCWSTR html) {
    state.calls.push_back("WebView.NavigateToString " + narrow(html));
    return S_OK;
  };
  webview_vtbl.ExecuteScript = [](ICoreWebView2*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler*) {
    state.calls.push_back("WebView.ExecuteScript " + narrow(script));
    return S_OK;
  };
  webview_vtbl.Reload = [](ICoreWebView2*) {
    state.calls.push_back("WebView.Reload");
    return S_OK;
  };
  webview_vtbl.AddScriptToExecuteOnDocumentCreated =
      [](ICoreWebView2*, LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
        // A script without a line break is recorded whole, because find then gives npos and substr
        // takes everything; "a\nb" is recorded as "a".
        const std::string text = narrow(script);
        // Only where each script begins: the whole text is the page scripts' business.
        state.calls.push_back("WebView.AddScriptToExecuteOnDocumentCreated " + text.substr(0, text.find('\n')));
        // Held until complete_script() answers it, and counted as outstanding until then.
        done->lpVtbl->AddRef(done);
        state.scripts_done.push_back(done);
        return S_OK;
      };
  // Each call gives a new copy of the current source, which raise_navigation_completed() changes;
  // the caller frees it.
  webview_vtbl.get_Source = [](ICoreWebView2*, LPWSTR* out) {
    *out = task_copy(state.source);
    return S_OK;
  };
  webview_vtbl.get_DocumentTitle = [](ICoreWebView2*, LPWSTR* out) {
    *out = task_copy(state.title);
    return S_OK;
  };
  webview_vtbl.get_ContainsFullScreenElement = [](ICoreWebView2*, BOOL* out) {
    *out = state.full_screen;
    return S_OK;
  };
  FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  FAKE_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  FAKE_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  FAKE_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  FAKE_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  FAKE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
}

// Event arguments live on the stack of the raise that made them.
template <class Iface, class Vtbl>
struct Args {
  Iface iface;
  // Starts at the one reference owned by the raise. The object ends with that function whatever
  // the count says, so a handler must not keep the pointer after it returns.
  long refs = 1;
  Vtbl vtbl;
  // The interface points at the table inside this same object, so an Args must not be copied or
  // moved: the copy would still use the first one's table. Each raise then replaces the members it
  // supports, and the others record an unexpected call.
  Args() {
    fill_unexpected(vtbl);
    vtbl.QueryInterface = query_self<Iface>;
    vtbl.AddRef = add_ref<Iface>;
    vtbl.Release = release<Iface>;
    iface.lpVtbl = &vtbl;
  }
};

// The text the current raise hands out, and what the backend answered.
std::wstring event_text;
// These are globals because the argument members are captureless lambdas and cannot reach the
// locals of the raise. The direction varies: here the handler's answer for a cancelled navigation
// or handled window, but the success value given to the handler in raise_navigation_completed().
BOOL answered_flag = FALSE;
// The permission state set by the handler, or the web error passed to it when a navigation
// completes.
int answered_state = 0;
int saves_in_profile = -1;
// Carries the HTTP status, the permission kind or the failure kind, depending on the event being
// raised. One raise inside another would overwrite it.
int event_number = 0;

}  // namespace

std::vector<std::string>& calls() { return state.calls; }
std::string& browser_arguments() {
  // Kept outside State, so reset() does not clear it; it changes with the next environment
  // creation.
  static std::string arguments;
  return arguments;
}

// The objects' own references are subtracted, and each waiting completion, update handler and exit
// handler adds one. With environment.refs at 2, the other two at 1 and one script waiting, the
// result is 1 + 0 + 0 + 1 = 2. WebView event handlers are counted separately by
// registered_handlers().
long outstanding_references() {
  return (environment.refs - 1) + (controller.refs - 1) + (webview.refs - 1) +
         static_cast<long>(state.environments_done.size()) + static_cast<long>(state.controllers_done.size()) +
         static_cast<long>(state.scripts_done.size()) + (state.update_handler ? 1 : 0) +
         static_cast<long>(state.exit_handlers.size());
}
long registered_handlers() { return static_cast<long>(state.handlers.size()); }

// Must run before the first use as well as between tests, since it is what builds the tables and
// sets the counts to 1. Handlers are released first, because assigning a fresh State would only
// drop the raw pointers.
void reset() {
  for (auto& [token, registered] : state.handlers) registered.handler->lpVtbl->Release(registered.handler);
  for (auto* done : state.environments_done) done->lpVtbl->Release(done);
  for (auto* done : state.controllers_done) done->lpVtbl->Release(done);
  for (auto* done : state.scripts_done) done->lpVtbl->Release(done);
  if (state.update_handler) state.update_handler->lpVtbl->Release(state.update_handler);
  for (auto& [token, h] : state.exit_handlers) h->lpVtbl->Release(h);
  state = State{};
  build_vtables();
  // Sets the counts back to 1 whatever they were, so references left over from one test do not
  // show in the next.
  environment = {{&environment_vtbl}, 1};
  controller = {{&controller_vtbl}, 1};
  webview = {{&webview_vtbl}, 1};
}

// Read when the environment is requested. A failure set here is returned directly, unlike one
// passed to complete_environment(), which reaches the completion handler.
void set_create_environment_result(HRESULT result) { state.create_environment_result = result; }
void set_environment5(bool present) { state.environment5 = present; }
void set_controller_interfaces(bool controller2, bool controller3) {
  state.controller2 = controller2;
  state.controller3 = controller3;
}

void complete_environment(HRESULT result) {
  if (state.environments_done.empty()) return state.calls.push_back("no environment to complete");
  auto* done = state.environments_done.front();
  // Taken off the queue before Invoke, as the handler may start another creation and so change the
  // vector. The local pointer keeps the queue's reference until the Release at the end.
  state.environments_done.erase(state.environments_done.begin());
  done->lpVtbl->Invoke(done, result,
                       SUCCEEDED(result) ? reinterpret_cast<ICoreWebView2Environment*>(&environment.iface) : nullptr);
  done->lpVtbl->Release(done);
}

void complete_controller(HRESULT result) {
  if (state.controllers_done.empty()) return state.calls.push_back("no controller to complete");
  auto* done = state.controllers_done.front();
  state.controllers_done.erase(state.controllers_done.begin());
  // The object is passed without an added reference, so a handler that wants to keep it must add
  // its own. On failure it gets null along with the result.
  done->lpVtbl->Invoke(done, result,
                       SUCCEEDED(result) ? reinterpret_cast<ICoreWebView2Controller*>(&controller.iface) : nullptr);
  done->lpVtbl->Release(done);
}

void complete_script(HRESULT result) {
  if (state.scripts_done.empty()) return state.calls.push_back("no script to complete");
  auto* done = state.scripts_done.front();
  state.scripts_done.erase(state.scripts_done.begin());
  // Every successful addition is given the same script id, "1"; a failed one gets null.
  done->lpVtbl->Invoke(done, result, SUCCEEDED(result) ? L"1" : nullptr);
  done->lpVtbl->Release(done);
}

bool raise_navigation_starting(const wchar_t* uri) {
  Args<ICoreWebView2NavigationStartingEventArgs, ICoreWebView2NavigationStartingEventArgsVtbl> args;
  event_text = uri;
  // Cleared first, so the result is false when no handler is registered or the handler never calls
  // put_Cancel.
  answered_flag = FALSE;
  args.vtbl.get_Uri = [](ICoreWebView2NavigationStartingEventArgs*, LPWSTR* out) {
    *out = task_copy(event_text);
    return S_OK;
  };
  args.vtbl.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs*, BOOL cancel) {
    answered_flag = cancel;
    return S_OK;
  };
  if (auto* h = handler_for<ICoreWebView2NavigationStartingEventHandler>("NavigationStarting")) {
    h->lpVtbl->Invoke(h, &webview.iface, &args.iface);
  }
  return answered_flag != FALSE;
}

bool raise_new_window(const wchar_t* uri) {
  Args<ICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2NewWindowRequestedEventArgsVtbl> args;
  event_text = uri;
  answered_flag = FALSE;
  args.vtbl.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs*, LPWSTR* out) {
    *out = task_copy(event_text);
    return S_OK;
  };
  // Records just the handled mark. Any other member of the arguments that the handler calls, such
  // as one supplying a new window, is recorded as unexpected.
  args.vtbl.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs*, BOOL handled) {
    answered_flag = handled;
    return S_OK;
  };
  if (auto* h = handler_for<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested")) {
    h->lpVtbl->Invoke(h, &webview.iface, &args.iface);
  }
  return answered_flag != FALSE;
}

void raise_web_message(const wchar_t* text) {
  Args<ICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2WebMessageReceivedEventArgsVtbl> args;
  event_text = text;
  args.vtbl.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR* out) {
    *out = task_copy(event_text);
    return S_OK;
  };
  if (auto* h = handler_for<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived")) {
    h->lpVtbl->Invoke(h, &webview.iface, &args.iface);
  }
}

void raise_title(const wchar_t* title) {
  // Stored before the handler runs, because the event brings no title of its own: the arguments
  // are null and the handler has to read get_DocumentTitle.
  state.title = title;
  if (auto* h = handler_for<ICoreWebView2DocumentTitleChangedEventHandler>("DocumentTitleChanged")) {
    h->lpVtbl->Invoke(h, &webview.iface, nullptr);
  }
}

void raise_navigation_completed(const wchar_t* source, bool success, int http_status, int web_error) {
  // The newer arguments, which begin with the older ones.
  Args<ICoreWebView2NavigationCompletedEventArgs2, ICoreWebView2NavigationCompletedEventArgs2Vtbl> args;
  // Set before the handler is invoked, so get_Source already answers with the new address while
  // the event is being handled.
  state.source = source;
  answered_flag = success ? TRUE : FALSE;
  event_number = http_status;
  answered_state = web_error;
  args.vtbl.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs2*, BOOL* out) {
    *out = answered_flag;
    return S_OK;
  };
  args.vtbl.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs2*, COREWEBVIEW2_WEB_ERROR_STATUS* out) {
    *out = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(answered_state);
    return S_OK;
  };
  args.vtbl.get_HttpStatusCode = [](ICoreWebView2NavigationCompletedEventArgs2*, int* out) {
    *out = event_number;
    return S_OK;
  };
  if (auto* h = handler_for<ICoreWebView2NavigationCompletedEventHandler>("NavigationCompleted")) {
    // Passed as the older argument type, as the handler's signature demands. A handler wanting the
    // HTTP status queries for the newer one and gets this same object back.
    h->lpVtbl->Invoke(h, &webview.iface, reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(&args.iface));
  }
}

int raise_permission(int kind, const wchar_t* uri) {
  Args<ICoreWebView2PermissionRequestedEventArgs3, ICoreWebView2PermissionRequestedEventArgs3Vtbl> args;
  event_number = kind;
  event_text = uri;
  // Both answers are cleared before each request, so 0 and -1 mean that the handler left them
  // alone and not that they remain from an earlier one.
  answered_state = 0;
  saves_in_profile = -1;
  args.vtbl.get_PermissionKind = [](ICoreWebView2PermissionRequestedEventArgs3*, COREWEBVIEW2_PERMISSION_KIND* out) {
    *out = static_cast<COREWEBVIEW2_PERMISSION_KIND>(event_number);
    return S_OK;
  };
  args.vtbl.get_Uri = [](ICoreWebView2PermissionRequestedEventArgs3*, LPWSTR* out) {
    *out = task_copy(event_text);
    return S_OK;
  };
  args.vtbl.put_State = [](ICoreWebView2PermissionRequestedEventArgs3*, COREWEBVIEW2_PERMISSION_STATE set) {
    answered_state = static_cast<int>(set);
    return S_OK;
  };
  args.vtbl.put_SavesInProfile = [](ICoreWebView2PermissionRequestedEventArgs3*, BOOL saves) {
    // Stores 0 for FALSE and 1 for TRUE, both distinct from the -1 that marks no call.
    saves_in_profile = saves;
    return S_OK;
  };
  if (auto* h = handler_for<ICoreWebView2PermissionRequestedEventHandler>("PermissionRequested")) {
    h->lpVtbl->Invoke(h, &webview.iface, reinterpret_cast<ICoreWebView2PermissionRequestedEventArgs*>(&args.iface));
  }
  return answered_state;
}

int last_saves_in_profile() { return saves_in_profile; }

void raise_process_failed(int kind) {
  Args<ICoreWebView2ProcessFailedEventArgs, ICoreWebView2ProcessFailedEventArgsVtbl> args;
  event_number = kind;
  args.vtbl.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs*, COREWEBVIEW2_PROCESS_FAILED_KIND* out) {
    *out = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(event_number);
    return S_OK;
  };
  // Every handler hears it, as with WebView2.
  std::vector<IUnknown*> handlers;
  // The handlers are gathered before any is invoked, since one that adds or removes a registration
  // would change the map during the loop. They are called in order of registration.
  for (auto& [token, registered] : state.handlers) {
    if (registered.event == "ProcessFailed") handlers.push_back(registered.handler);
  }
  for (IUnknown* h : handlers) {
    auto* handler = reinterpret_cast<ICoreWebView2ProcessFailedEventHandler*>(h);
    handler->lpVtbl->Invoke(handler, &webview.iface, &args.iface);
  }
}

void raise_new_browser_version() {
  if (auto* h = state.update_handler) h->lpVtbl->Invoke(h, reinterpret_cast<ICoreWebView2Environment*>(&environment.iface), nullptr);
}

void raise_browser_process_exited() {
  Args<ICoreWebView2BrowserProcessExitedEventArgs, ICoreWebView2BrowserProcessExitedEventArgsVtbl> args;
  args.vtbl.get_BrowserProcessExitKind = [](ICoreWebView2BrowserProcessExitedEventArgs*,
                                            COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* out) {
    *out = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
    return S_OK;
  };
  std::vector<ICoreWebView2BrowserProcessExitedEventHandler*> handlers;
  // Copied out first because a handler may remove its own registration while it runs, which erases
  // from the map.
  for (auto& [token, h] : state.exit_handlers) handlers.push_back(h);
  for (auto* h : handlers) {
    // Keeps the handler alive through its own call: removing itself inside Invoke releases the
    // map's reference, which could otherwise be the last.
    h->lpVtbl->AddRef(h);
    h->lpVtbl->Invoke(h, reinterpret_cast<ICoreWebView2Environment*>(&environment.iface), &args.iface);
    h->lpVtbl->Release(h);
  }
}

void raise_full_screen(bool has_element) {
  // Stored before the handler runs, which learns the new value from get_ContainsFullScreenElement
  // since the event passes no arguments.
  state.full_screen = has_element ? TRUE : FALSE;
  if (auto* h = handler_for<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
          "ContainsFullScreenElementChanged")) {
    h->lpVtbl->Invoke(h, &webview.iface, nullptr);
  }
}

}  // namespace kestal::test::fake_webview2

// Records the request and captures the browser arguments first, so both can be checked even when
// creation is set to fail. On success the handler is only queued, and complete_environment()
// answers it later.
extern "C" HRESULT STDAPICALLTYPE fake_create_environment(PCWSTR, PCWSTR user_data_folder, void* options,
                                                          void* handler) {
  using namespace kestal::test::fake_webview2;
  calls().push_back("CreateCoreWebView2EnvironmentWithOptions " + narrow(user_data_folder));
  browser_arguments() = "(no options)";
  if (auto* given = static_cast<ICoreWebView2EnvironmentOptions*>(options)) {
    LPWSTR arguments = nullptr;
    // A successful read that yields a null pointer is stored as "(null)", which keeps it apart
    // from missing options and from a failed read.
    browser_arguments() = SUCCEEDED(given->lpVtbl->get_AdditionalBrowserArguments(given, &arguments))
                              ? narrow(arguments)
                              : "(unreadable)";
    ::CoTaskMemFree(arguments);
  }
  // Returns before the handler is referenced or queued, so a creation that fails at once never
  // invokes it and leaves nothing outstanding.
  if (FAILED(state.create_environment_result)) return state.create_environment_result;
  auto* done = static_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(handler);
  done->lpVtbl->AddRef(done);
  state.environments_done.push_back(done);
  return S_OK;
}

// Reports the same version whatever folder is given. The text is a task allocation that the caller
// has to free.
extern "C" HRESULT STDAPICALLTYPE fake_browser_version(PCWSTR, LPWSTR* version) {
  *version = kestal::test::fake_webview2::task_copy(L"131.0.2903.40");
  return S_OK;
}
