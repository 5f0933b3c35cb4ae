#pragma once
#include <windows.h>

#include <WebView2.h>

#include <functional>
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

// One WebView2 environment, shared by the web views built in it.
struct SharedEnvironment {
  SharedEnvironment() = default;
  SharedEnvironment(const SharedEnvironment&) = delete;
  SharedEnvironment& operator=(const SharedEnvironment&) = delete;
  ~SharedEnvironment();

  enum class Stage { Waiting, Ready, Failed } stage = Stage::Waiting;
  ComPtr<ICoreWebView2Environment> environment;
  WebViewError failure;
  std::vector<std::weak_ptr<ViewCore>> waiting;
  // A controller was made in it: a later failure may be the environment's, not the build's.
  bool used = false;
  // Its browser process exited, or a creation failed in it, or a web view stopped waiting for it:
  // the next web view gets a fresh one.
  bool spent = false;
  // Its browser is on its way out (it failed, or an update waits and its last web view closed):
  // an environment made now would join that browser, so the next one waits for its exit.
  bool browser_ending = false;
  // WebView2 said that every process of its browser is gone (BrowserProcessExited).
  bool browser_exited = false;
  // The environment was made without the event that says so.
  bool exit_unknown = true;
  // A newer runtime was installed: once none of its web views is open, the next gets a fresh one.
  bool update_waiting = false;
  int open_views = 0;
  EventRegistrationToken update_token{};
  bool update_registered = false;
  ComPtr<ICoreWebView2Environment5> exit_source;
  EventRegistrationToken exit_token{};
  // A fresh environment not yet asked for: it waits for the browser of `predecessor` to exit.
  std::shared_ptr<SharedEnvironment> predecessor;
  std::weak_ptr<SharedEnvironment> successor;
  std::function<void()> start;
};

// The environments of one context: all on the same user data folder with the same options.
// WebView2's environment is not for the life of a tray app: after its browser process exited,
// after a runtime update, or after a creation failed, the next web view is built in a fresh one.
class EnvironmentSource {
 public:
  EnvironmentSource(std::optional<WebView2Loader> loader, WebView2Exports exports, FilePath user_data_folder);
  // Every build fails with this reason (the loader is missing).
  explicit EnvironmentSource(WebViewError failure);
  EnvironmentSource(const EnvironmentSource&) = delete;
  EnvironmentSource& operator=(const EnvironmentSource&) = delete;

  // The environment for the next web view: the present one, or a fresh one when it is due.
  std::shared_ptr<SharedEnvironment> current();
  // A fresh environment in place of the present one: asked for now, or once the present one's
  // browser has exited when it is on its way out.
  std::shared_ptr<SharedEnvironment> fresh();

 private:
  ComApartment apartment_;
  std::optional<WebView2Loader> loader_;  // kept loaded while anything of WebView2 lives
  WebView2Exports exports_;
  FilePath user_data_folder_;
  std::optional<WebViewError> no_loader_;
  void create(const std::shared_ptr<SharedEnvironment>& env);
  std::shared_ptr<SharedEnvironment> environment_;  // after the loader, so it goes first
};

}  // namespace kestal::win
