#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ground/web_view.h"

namespace kestal::test {

// What one fake web view was built with and asked; it outlives the web view itself.
struct FakeWebViewRecord {
  WindowId window = 0;
  WebViewSettings settings;
  WebContent content;
  std::vector<std::string> asked;  // "address ...", "html ...", "script ...", "reload"
  std::function<void(std::uint32_t)> process_failed;
  std::function<void(bool)> full_screen_changed;
  std::optional<std::string> address;
  // The platform has not finished building it; tests clear it as the platform would.
  bool being_set_up = false;
  bool dropped = false;
  // Called as the web view is dropped, to see what was still there then.
  std::function<void()> on_drop;
};

class FakeWebView final : public WebView {
 public:
  FakeWebView(std::shared_ptr<FakeWebViewRecord> record, std::optional<WebViewError> refuse_watch)
      : record_(std::move(record)), refuse_watch_(std::move(refuse_watch)) {}
  ~FakeWebView() override {
    record_->dropped = true;
    if (record_->on_drop) record_->on_drop();
  }

  WebViewStatus load_address(std::string_view address) override { return ask("address " + std::string(address)); }
  WebViewStatus load_html(std::string_view html) override { return ask("html " + std::string(html)); }
  WebViewStatus run_script(std::string_view script) override { return ask("script " + std::string(script)); }
  std::optional<std::string> current_address() const override { return record_->address; }
  WebViewStatus reload() override { return ask("reload"); }
  bool being_set_up() const override { return record_->being_set_up; }
  void watch_process_failures(std::function<void(std::uint32_t)> handler,
                              std::function<void(const WebViewError&)> could_not_watch) override {
    if (refuse_watch_) return could_not_watch(*refuse_watch_);
    record_->process_failed = std::move(handler);
  }
  void watch_full_screen_element(std::function<void(bool)> handler,
                                 std::function<void(const WebViewError&)> could_not_watch) override {
    if (refuse_watch_) return could_not_watch(*refuse_watch_);
    record_->full_screen_changed = std::move(handler);
  }

 private:
  WebViewStatus ask(std::string what) {
    record_->asked.push_back(std::move(what));
    return std::nullopt;
  }
  std::shared_ptr<FakeWebViewRecord> record_;
  std::optional<WebViewError> refuse_watch_;
};

// Builds fake web views, or refuses to with the error it is given.
class FakeWebContext final : public WebContext {
 public:
  BuiltWebView build(WindowId window, WebViewSettings settings, WebContent content) override {
    if (refuse_build) return *refuse_build;
    auto record = std::make_shared<FakeWebViewRecord>();
    record->window = window;
    record->settings = std::move(settings);
    record->content = std::move(content);
    record->being_set_up = set_up_later;
    built.push_back(record);
    return std::make_unique<FakeWebView>(record, refuse_watch);
  }

  std::optional<WebViewError> refuse_build;
  std::optional<WebViewError> refuse_watch;
  // Web views built from now on are still being set up when build() returns, as the platform's are.
  bool set_up_later = false;
  std::vector<std::shared_ptr<FakeWebViewRecord>> built;
};

}  // namespace kestal::test
