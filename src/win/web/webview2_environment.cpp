#include "web/webview2_environment.h"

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

void environment_created(const std::shared_ptr<SharedEnvironment>& env, HRESULT result,
                         ICoreWebView2Environment* created) {
  if (env->stage != SharedEnvironment::Stage::Waiting) return;
  auto waiting = std::exchange(env->waiting, {});
  if (FAILED(result) || !created) {
    env->stage = SharedEnvironment::Stage::Failed;
    env->spent = true;
    env->failure =
        WebViewError{hresult_text("the WebView2 runtime couldn't start", FAILED(result) ? result : E_POINTER)};
    for (auto& weak : waiting) {
      if (auto core = weak.lock()) core->fail_later(env->failure);
    }
    return;
  }
  created->AddRef();
  env->environment = ComPtr<ICoreWebView2Environment>::adopt(created);
  env->stage = SharedEnvironment::Stage::Ready;
  watch_runtime_updates(env);
  for (auto& weak : waiting) {
    if (auto core = weak.lock()) core->environment_ready();
  }
}

}  // namespace

SharedEnvironment::~SharedEnvironment() {
  if (update_registered && environment) environment->remove_NewBrowserVersionAvailable(update_token);
}

EnvironmentSource::EnvironmentSource(std::optional<WebView2Loader> loader, WebView2Exports exports,
                                     FilePath user_data_folder)
    : loader_(std::move(loader)), exports_(exports), user_data_folder_(std::move(user_data_folder)) {
  fresh();
}

EnvironmentSource::EnvironmentSource(WebViewError failure) : no_loader_(std::move(failure)) {}

std::shared_ptr<SharedEnvironment> EnvironmentSource::current() {
  if (!environment_) return fresh();
  const bool updated_and_closed = environment_->update_waiting && environment_->open_views == 0;
  if (environment_->spent || updated_and_closed) return fresh();
  return environment_;
}

std::shared_ptr<SharedEnvironment> EnvironmentSource::fresh() {
  auto env = std::make_shared<SharedEnvironment>();
  environment_ = env;
  if (no_loader_) {
    env->stage = SharedEnvironment::Stage::Failed;
    env->failure = *no_loader_;
    return env;
  }
  std::weak_ptr<SharedEnvironment> weak = env;
  auto done = wv2::handler<wv2::EnvironmentCompleted>([weak](HRESULT result, ICoreWebView2Environment* created) {
    if (auto e = weak.lock()) environment_created(e, result, created);
    return S_OK;
  });
  auto options = environment_options(std::string(web_view_browser_arguments));
  const HRESULT result =
      exports_.create_environment(nullptr, user_data_folder_.wstring().c_str(), options.get(), done.get());
  if (FAILED(result) && env->stage == SharedEnvironment::Stage::Waiting) {
    env->stage = SharedEnvironment::Stage::Failed;
    env->spent = true;
    env->failure = WebViewError{hresult_text("the WebView2 runtime couldn't start", result)};
  }
  return env;
}

}  // namespace kestal::win
