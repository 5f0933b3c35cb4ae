#include "web/webview2_environment.h"

#include <utility>

#include "web/webview2_interfaces.h"
#include "web/webview2_view_core.h"

namespace kestal::win {
namespace {

void environment_created(SharedEnvironment& env, HRESULT result, ICoreWebView2Environment* created) {
  if (env.stage != SharedEnvironment::Stage::Waiting) return;
  auto waiting = std::exchange(env.waiting, {});
  if (FAILED(result) || !created) {
    env.stage = SharedEnvironment::Stage::Failed;
    env.failure = WebViewError{hresult_text("the WebView2 runtime couldn't start", FAILED(result) ? result : E_POINTER)};
    for (auto& weak : waiting) {
      if (auto core = weak.lock()) core->fail_later(env.failure);
    }
    return;
  }
  created->AddRef();
  env.environment = ComPtr<ICoreWebView2Environment>::adopt(created);
  env.stage = SharedEnvironment::Stage::Ready;
  for (auto& weak : waiting) {
    if (auto core = weak.lock()) {
      if (auto error = core->start()) core->fail_later(*error);
    }
  }
}

}  // namespace

void create_environment(const std::shared_ptr<SharedEnvironment>& env, const FilePath& user_data_folder) {
  std::weak_ptr<SharedEnvironment> weak = env;
  auto done = wv2::handler<wv2::EnvironmentCompleted>([weak](HRESULT result, ICoreWebView2Environment* created) {
    if (auto e = weak.lock()) environment_created(*e, result, created);
    return S_OK;
  });
  const HRESULT result =
      env->exports.create_environment(nullptr, user_data_folder.wstring().c_str(), nullptr, done.get());
  if (FAILED(result) && env->stage == SharedEnvironment::Stage::Waiting) {
    env->stage = SharedEnvironment::Stage::Failed;
    env->failure = WebViewError{hresult_text("the WebView2 runtime couldn't start", result)};
  }
}

std::shared_ptr<SharedEnvironment> failed_environment(WebViewError failure) {
  auto env = std::make_shared<SharedEnvironment>();
  env->stage = SharedEnvironment::Stage::Failed;
  env->failure = std::move(failure);
  return env;
}

}  // namespace kestal::win
