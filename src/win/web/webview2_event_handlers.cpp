/*
 * Turns WebView2's COM events for one web view into calls on plain functions, and registers the
 * handlers that do it. A handler either reaches its view or environment through a weak pointer or
 * owns the function it was given, and each returns S_OK whatever happened. Each successful
 * registration leaves its undo step in the caller's EventRegistrations, which keeps the web view
 * as a raw pointer, so ViewCore calls remove_all before it lets the web view go. A WebViewStatus
 * that tests true here holds an error, not success.
 */
#include "web/webview2_event_handlers.h"

#include <cstdint>
#include <string>
#include <utility>

#include "web/webview2_interfaces.h"
#include "web/webview2_environment.h"
#include "web/webview2_view_core.h"

namespace kestal::win {
namespace {

// What a finished navigation reports; the HTTP status only from runtimes that give it.
LoadFinished load_of(ICoreWebView2NavigationCompletedEventArgs& args, std::string address) {
  LoadFinished load{std::move(address)};
  BOOL success = FALSE;
  // A result that cannot be read counts as a failed load.
  load.success = SUCCEEDED(args.get_IsSuccess(&success)) && success != FALSE;
  COREWEBVIEW2_WEB_ERROR_STATUS error = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (SUCCEEDED(args.get_WebErrorStatus(&error))) load.web_error = static_cast<std::int32_t>(error);
  ComPtr<ICoreWebView2NavigationCompletedEventArgs2> args2;
  int status = 0;
  // The query hands over a reference that args2 releases; where the query or the read fails,
  // http_status keeps its initial value.
  if (SUCCEEDED(args.QueryInterface(wv2::navigation_completed2_id, reinterpret_cast<void**>(args2.put()))) && args2 &&
      SUCCEEDED(args2->get_HttpStatusCode(&status))) {
    load.http_status = status;
  }
  return load;
}

}  // namespace

void EventRegistrations::remove_all() {
  for (auto& remove : removals_) remove();
  // Emptying the list makes a second call do nothing, so no token is removed twice.
  removals_.clear();
}

// Registers the five handlers in turn and stops at the first failure. Those already registered
// stay in registrations, and ViewCore takes them away through release when its set-up fails.
WebViewStatus add_page_handlers(ICoreWebView2* webview, const std::weak_ptr<ViewCore>& weak,
                                EventRegistrations& registrations) {
  auto navigation = wv2::handler<wv2::NavigationStarting>(
      [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        // The locked pointer keeps the view alive until the callback returns, even if the filter
        // drops its other owners.
        auto core = weak.lock();
        if (!core || !args) return S_OK;
        CoTaskText uri;
        // An address that cannot be read cannot be allowed.
        bool refuse = FAILED(args->get_Uri(uri.put())) || !uri.get();
        // Without a filter, every address that can be read is allowed.
        if (!refuse && core->settings().navigation_filter) {
          refuse = core->settings().navigation_filter(text_of(uri)) == NavigationDecision::Refuse;
        }
        if (refuse) args->put_Cancel(TRUE);
        return S_OK;
      });
  auto new_window = wv2::handler<wv2::NewWindowRequested>(
      [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (!args) return S_OK;
        // Handled without a window of our own: the web view never opens one.
        args->put_Handled(TRUE);
        // The view is looked up only after the request is marked handled, so a dropped view still
        // gets no pop-up window.
        auto core = weak.lock();
        CoTaskText uri;
        if (core && core->settings().new_window && SUCCEEDED(args->get_Uri(uri.put())) && uri.get()) {
          core->settings().new_window(text_of(uri));
        }
        return S_OK;
      });
  auto message = wv2::handler<wv2::WebMessageReceived>(
      [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        auto core = weak.lock();
        CoTaskText text;
        // Only text messages are the page channel's; anything else is not ours to read.
        if (core && args && core->settings().page_message && SUCCEEDED(args->TryGetWebMessageAsString(text.put()))) {
          core->settings().page_message(text_of(text));
        }
        return S_OK;
      });
  // This event's argument carries no title, so it is read from the web view that sent it.
  auto title = wv2::handler<wv2::DocumentTitleChanged>([weak](ICoreWebView2* sender, IUnknown*) {
    auto core = weak.lock();
    CoTaskText text;
    if (core && sender && core->settings().title_changed && SUCCEEDED(sender->get_DocumentTitle(text.put()))) {
      core->settings().title_changed(text_of(text));
    }
    return S_OK;
  });
  auto completed = wv2::handler<wv2::NavigationCompleted>(
      [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        auto core = weak.lock();
        if (!core || !args || !core->settings().load_finished) return S_OK;
        // The address comes from the view itself, as it stands when the load finishes; one that
        // cannot be read is reported as an empty string.
        core->settings().load_finished(load_of(*args, core->current_address().value_or("")));
        return S_OK;
      });
  if (auto e = registrations.add(webview, &ICoreWebView2::add_NavigationStarting,
                                 &ICoreWebView2::remove_NavigationStarting, navigation.get())) {
    return e;
  }
  if (auto e = registrations.add(webview, &ICoreWebView2::add_NewWindowRequested,
                                 &ICoreWebView2::remove_NewWindowRequested, new_window.get())) {
    return e;
  }
  if (auto e = registrations.add(webview, &ICoreWebView2::add_WebMessageReceived,
                                 &ICoreWebView2::remove_WebMessageReceived, message.get())) {
    return e;
  }
  if (auto e = registrations.add(webview, &ICoreWebView2::add_DocumentTitleChanged,
                                 &ICoreWebView2::remove_DocumentTitleChanged, title.get())) {
    return e;
  }
  return registrations.add(webview, &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
                           completed.get());
}

// The watch is split: its handler moves into the callback, while could_not_watch stays behind to
// be called at once if the registration fails.
void add_process_watch(ICoreWebView2* webview, ProcessWatch watch, EventRegistrations& registrations) {
  auto handler = wv2::handler<wv2::ProcessFailed>(
      [on_failure = std::move(watch.handler)](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        // A kind that cannot be read is not reported at all.
        if (args && SUCCEEDED(args->get_ProcessFailedKind(&kind))) on_failure(static_cast<std::uint32_t>(kind));
        return S_OK;
      });
  if (auto error = registrations.add(webview, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                                     handler.get())) {
    watch.could_not_watch(*error);
  }
}

void add_browser_exit_watch(ICoreWebView2* webview, const std::weak_ptr<SharedEnvironment>& environment,
                            EventRegistrations& registrations) {
  // Registered apart from add_process_watch, which a view may never be asked for. Only the exit of
  // the whole browser counts here: a failed renderer, for instance, leaves the environment's flags
  // as they were.
  auto handler = wv2::handler<wv2::ProcessFailed>(
      [environment](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        auto env = environment.lock();
        if (env && args && SUCCEEDED(args->get_ProcessFailedKind(&kind)) &&
            kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
          env->spent = true;
          env->browser_ending = true;
        }
        return S_OK;
      });
  (void)registrations.add(webview, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                          handler.get());
}

void add_full_screen_watch(ICoreWebView2* webview, FullScreenWatch watch, EventRegistrations& registrations) {
  auto handler = wv2::handler<wv2::FullScreenElementChanged>(
      [on_change = std::move(watch.handler)](ICoreWebView2* sender, IUnknown*) {
        // The event says only that something changed, so the state is read back: on_change hears
        // true while an element is full screen and false once none is.
        BOOL has_element = FALSE;
        if (sender && SUCCEEDED(sender->get_ContainsFullScreenElement(&has_element))) on_change(has_element != FALSE);
        return S_OK;
      });
  if (auto error = registrations.add(webview, &ICoreWebView2::add_ContainsFullScreenElementChanged,
                                     &ICoreWebView2::remove_ContainsFullScreenElementChanged, handler.get())) {
    watch.could_not_watch(*error);
  }
}

}  // namespace kestal::win
