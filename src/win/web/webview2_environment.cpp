#include "web/webview2_environment.h"

#include <map>
#include <utility>

#include "web/browser_arguments.h"
#include "web/webview2_environment_options.h"
#include "web/webview2_interfaces.h"
#include "web/webview2_view_core.h"

namespace kestal::win {
namespace {

void watch_runtime_updates(const std::shared_ptr<SharedEnvironment>& env) {
  std::weak_ptr<SharedEnvironment> weak = env;
  auto handler = wv2::handler<wv2::NewBrowserVersionAvailable>([weak](ICoreWebView2Environment*, IUnknown*) {
    if (auto e = weak.lock()) e->update_waiting = true;
    return S_OK;
  });
  // Without the event the environment is still renewed after its browser process exited.
  env->update_registered =
      SUCCEEDED(env->environment->add_NewBrowserVersionAvailable(handler.get(), &env->update_token));
}

// A fresh environment waits this long at most for the old browser to report its exit: briefly
// where the runtime cannot report it at all, and where it can, well within the web views' setup
// limit, should the report never come.
constexpr UINT exit_wait_without_report_ms = 3000;
constexpr UINT exit_wait_with_report_ms = 20000;

// The environments waiting for an old browser's exit, by the id of their one-shot timer.
std::map<UINT_PTR, std::weak_ptr<SharedEnvironment>>& exit_waits() {
  static std::map<UINT_PTR, std::weak_ptr<SharedEnvironment>> waits;
  return waits;
}

// Asks WebView2 for the environment unless that was done already.
void start_pending(const std::shared_ptr<SharedEnvironment>& env) {
  auto start = std::exchange(env->start, {});
  env->predecessor.reset();
  if (start) start();
}

void CALLBACK exit_wait_over(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  auto& waits = exit_waits();
  const auto found = waits.find(id);
  if (found == waits.end()) return;
  auto env = found->second.lock();
  waits.erase(found);
  if (env) start_pending(env);
}

void watch_browser_exit(const std::shared_ptr<SharedEnvironment>& env) {
  auto source = env->environment.query<ICoreWebView2Environment5>(wv2::environment5_id);
  if (!source) return;
  std::weak_ptr<SharedEnvironment> weak = env;
  auto handler = wv2::handler<wv2::BrowserProcessExited>(
      [weak](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
        if (auto e = weak.lock()) {
          e->browser_exited = true;
          if (auto next = e->successor.lock()) start_pending(next);
        }
        return S_OK;
      });
  if (FAILED(source->add_BrowserProcessExited(handler.get(), &env->exit_token))) return;
  env->exit_source = std::move(source);
  env->exit_unknown = false;
}

void environment_created(const std::shared_ptr<SharedEnvironment>& env, HRESULT result,
                         ICoreWebView2Environment* created) {
  if (env->stage != SharedEnvironment::Stage::Waiting) return;
  auto waiting = std::exchange(env->waiting, {});
  std::erase_if(waiting, [](const std::weak_ptr<ViewCore>& weak) { return weak.expired(); });
  // Every web view that waited for it gave up: it is not kept, and WebView2 releases it.
  const bool unwanted = SUCCEEDED(result) && created && env->spent && waiting.empty();
  if (FAILED(result) || !created || unwanted) {
    env->stage = SharedEnvironment::Stage::Failed;
    env->spent = true;
    env->failure =
        WebViewError{hresult_text("the WebView2 runtime couldn't start", FAILED(result) ? result : E_POINTER)};
    if (unwanted) env->failure = WebViewError{"the WebView2 runtime didn't start in time"};
    for (auto& weak : waiting) {
      if (auto core = weak.lock()) core->fail_later(env->failure);
    }
    return;
  }
  created->AddRef();
  env->environment = ComPtr<ICoreWebView2Environment>::adopt(created);
  env->stage = SharedEnvironment::Stage::Ready;
  watch_runtime_updates(env);
  watch_browser_exit(env);
  for (auto& weak : waiting) {
    if (auto core = weak.lock()) core->environment_ready();
  }
}

}  // namespace

SharedEnvironment::~SharedEnvironment() {
  if (update_registered && environment) environment->remove_NewBrowserVersionAvailable(update_token);
  if (exit_source) exit_source->remove_BrowserProcessExited(exit_token);
}

EnvironmentSource::EnvironmentSource(std::optional<WebView2Loader> loader, WebView2Exports exports,
                                     FilePath user_data_folder)
    : loader_(std::move(loader)), exports_(exports), user_data_folder_(std::move(user_data_folder)) {
  fresh();
}

EnvironmentSource::EnvironmentSource(WebViewError failure) : no_loader_(std::move(failure)) {}

std::shared_ptr<SharedEnvironment> EnvironmentSource::current() {
  if (!environment_) return fresh();
  // Once the last web view of an updated runtime closed, its browser leaves.
  if (environment_->update_waiting && environment_->open_views == 0) environment_->browser_ending = true;
  if (environment_->spent || environment_->browser_ending) return fresh();
  return environment_;
}

// WebView2 hands a creation on the same user data folder to a browser that still runs, so an
// environment made before the old browser is gone would come up in it: on the old version after
// an update, or in a browser that is failing.
std::shared_ptr<SharedEnvironment> EnvironmentSource::fresh() {
  auto env = std::make_shared<SharedEnvironment>();
  auto old = std::exchange(environment_, env);
  if (no_loader_) {
    env->stage = SharedEnvironment::Stage::Failed;
    env->failure = *no_loader_;
    return env;
  }
  std::weak_ptr<SharedEnvironment> weak = env;
  env->start = [this, weak] {
    if (auto e = weak.lock()) create(e);
  };
  if (old && old->stage == SharedEnvironment::Stage::Ready && old->browser_ending && !old->browser_exited) {
    env->predecessor = old;
    old->successor = env;
    const UINT wait = old->exit_unknown ? exit_wait_without_report_ms : exit_wait_with_report_ms;
    if (const UINT_PTR timer = ::SetTimer(nullptr, 0, wait, exit_wait_over)) {
      exit_waits()[timer] = env;
      return env;
    }
  }
  start_pending(env);
  return env;
}

void EnvironmentSource::create(const std::shared_ptr<SharedEnvironment>& env) {
  std::weak_ptr<SharedEnvironment> weak = env;
  auto done = wv2::handler<wv2::EnvironmentCompleted>([weak](HRESULT result, ICoreWebView2Environment* created) {
    if (auto e = weak.lock()) environment_created(e, result, created);
    return S_OK;
  });
  auto options = environment_options(std::string(web_view_browser_arguments));
  const HRESULT result =
      exports_.create_environment(nullptr, user_data_folder_.wstring().c_str(), options.get(), done.get());
  if (FAILED(result)) environment_created(env, result, nullptr);
}

}  // namespace kestal::win
