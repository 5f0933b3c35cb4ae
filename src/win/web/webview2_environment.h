#pragma once
#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <optional>
#include <vector>

#include "files/file_path.h"
#include "ground/web_view.h"
#include "sys/com_apartment.h"
#include "web/com_ptr.h"
#include "web/webview2_loader.h"

namespace kestal::win {

class ViewCore;

// The environment, shared by the context and every web view built in it.
struct SharedEnvironment {
  ComApartment apartment;
  std::optional<WebView2Loader> loader;  // kept loaded while anything of WebView2 lives
  WebView2Exports exports;
  enum class Stage { Waiting, Ready, Failed } stage = Stage::Waiting;
  ComPtr<ICoreWebView2Environment> environment;
  WebViewError failure;
  std::vector<std::weak_ptr<ViewCore>> waiting;
};

// Asks WebView2 for the environment on this folder; the web views waiting for it start, or
// fail, when it comes.
void create_environment(const std::shared_ptr<SharedEnvironment>& env, const FilePath& user_data_folder);

// An environment that can never be made, for every build to fail with the reason.
std::shared_ptr<SharedEnvironment> failed_environment(WebViewError failure);

}  // namespace kestal::win
