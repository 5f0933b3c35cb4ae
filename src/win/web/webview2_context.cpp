#include "web/webview2_context.h"

#include <string>
#include <utility>

#include "web/webview2_environment.h"
#include "web/webview2_view_core.h"

namespace kestal::win {
namespace {

class WebView2View final : public WebView {
 public:
  explicit WebView2View(std::shared_ptr<ViewCore> core) : core_(std::move(core)) {}
  ~WebView2View() override {
    try {
      core_->close();
    } catch (...) {
      // Closing asks nothing that can fail in a way the caller could act on.
    }
  }

  WebViewStatus load_address(std::string_view address) override {
    return core_->ask(web_request::LoadAddress{std::string(address)});
  }
  WebViewStatus load_html(std::string_view html) override { return core_->ask(web_request::LoadHtml{std::string(html)}); }
  WebViewStatus run_script(std::string_view script) override {
    return core_->ask(web_request::RunScript{std::string(script)});
  }
  std::optional<std::string> current_address() const override { return core_->current_address(); }
  WebViewStatus reload() override { return core_->ask(web_request::Reload{}); }
  bool being_set_up() const override { return core_->being_set_up(); }
  void watch_process_failures(std::function<void(std::uint32_t)> handler,
                              std::function<void(const WebViewError&)> could_not_watch) override {
    core_->watch_process_failures({std::move(handler), std::move(could_not_watch)});
  }
  void watch_full_screen_element(std::function<void(bool)> handler,
                                 std::function<void(const WebViewError&)> could_not_watch) override {
    core_->watch_full_screen_element({std::move(handler), std::move(could_not_watch)});
  }

 private:
  std::shared_ptr<ViewCore> core_;
};

class WebView2Context final : public WebContext {
 public:
  explicit WebView2Context(std::shared_ptr<EnvironmentSource> source) : source_(std::move(source)) {}

  BuiltWebView build(WindowId window, WebViewSettings settings, WebContent content) override {
    const HWND parent = reinterpret_cast<HWND>(window);
    if (!::IsWindow(parent)) return WebViewError{"the web view has no window to live in"};
    auto core = std::make_shared<ViewCore>(parent, std::move(settings), source_);
    std::visit(
        [&](auto& c) {
          if constexpr (std::is_same_v<std::decay_t<decltype(c)>, WebAddress>) {
            core->ask(web_request::LoadAddress{std::move(c.address)});
          } else {
            core->ask(web_request::LoadHtml{std::move(c.html)});
          }
        },
        content);
    if (auto error = core->begin()) return *error;
    return std::make_unique<WebView2View>(std::move(core));
  }

 private:
  std::shared_ptr<EnvironmentSource> source_;
};

}  // namespace

std::shared_ptr<WebContext> make_webview2_context(std::optional<WebView2Loader> loader, WebView2Exports exports,
                                                  const FilePath& user_data_folder) {
  return std::make_shared<WebView2Context>(
      std::make_shared<EnvironmentSource>(std::move(loader), exports, user_data_folder));
}

std::shared_ptr<WebContext> make_webview2_context(const FilePath& program_folder,
                                                  const FilePath& user_data_folder) {
  auto loaded = load_webview2_loader(program_folder);
  // Without the loader every build fails with the reason, and the windows' fallbacks run.
  if (auto* error = std::get_if<WebViewError>(&loaded)) {
    return std::make_shared<WebView2Context>(std::make_shared<EnvironmentSource>(*error));
  }
  auto& loader = std::get<WebView2Loader>(loaded);
  const WebView2Exports exports = loader.exports;
  return make_webview2_context(std::move(loader), exports, user_data_folder);
}

}  // namespace kestal::win
