#include "web/smoke_test_mode.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <thread>

#include "app/console_output.h"
#include "app/event_loop.h"
#include "app/last_chance.h"
#include "local/service_config.h"
#include "local/service_location.h"
#include "local/win_local_service.h"
#include "sys/exe_dir.h"
#include "sys/process_environment.h"
#include "sys/tray_image.h"
#include "web/smoke_test.h"
#include "web/web_folders.h"
#include "web/webview2_context.h"

namespace kestal::win {
namespace {

constexpr const wchar_t* smoke_window_class = L"Kestal.SmokeTest";

class WinSmokeTestPorts final : public SmokeTestPorts {
 public:
  explicit WinSmokeTestPorts(EventLoop& loop) : loop_(loop) {}

  void print(std::string_view line) override { write_to_caller(std::string(line) + "\n"); }

  std::variant<std::string, WebViewError> runtime_version() override {
    auto loaded = load_webview2_loader(exe_dir());
    if (auto* error = std::get_if<WebViewError>(&loaded)) return *error;
    loader_ = std::move(std::get<WebView2Loader>(loaded));
    return kestal::win::runtime_version(loader_->exports);
  }

  bool has_icon_resource() override {
    const int n = small_icon_size();
    UniqueIcon icon(static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, n, n, LR_DEFAULTCOLOR)));
    return static_cast<bool>(icon);
  }

  bool reach_only() override { return kestal::reach_only(env_); }
  std::uint16_t service_port() override { return kestal::service_port(env_); }
  std::string web_app_url(std::uint16_t port) override { return kestal::web_app_url(port); }
  bool check_health(std::uint16_t port) override { return WinLocalRequests(port).check_health(); }

  std::variant<WindowId, WebViewError> create_hidden_window() override {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = ::DefWindowProcW;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = smoke_window_class;
    ::RegisterClassExW(&cls);
    window_.reset(::CreateWindowExW(0, smoke_window_class, L"Kestal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                    1200, 820, nullptr, nullptr, cls.hInstance, nullptr));
    if (!window_) return WebViewError{"the window couldn't be created (error " + std::to_string(::GetLastError()) + ")"};
    return reinterpret_cast<WindowId>(window_.get());
  }

  BuiltWebView build_web_view(WindowId window, WebViewSettings settings, WebContent content) override {
    auto exports = loader_->exports;
    context_ = make_webview2_context(std::move(loader_), exports, web_view_data_folder());
    return context_->build(window, std::move(settings), std::move(content));
  }

  void post(ApplicationEvent event) override { loop_.proxy().post(std::move(event)); }
  void wake() override { loop_.queue()->post(DeadlinePassed{}); }

  void start_timer(std::chrono::seconds limit) override {
    start_thread("smoke-test timer", [proxy = loop_.proxy(), limit] {
      std::this_thread::sleep_for(limit);
      proxy.post(event::SmokeTimedOut{});
    });
  }

  int run_loop(const std::function<std::optional<int>(const ApplicationEvent*)>& handle) override {
    return loop_.run([&](LoopInput input, ControlFlow& flow) {
      const auto code = handle(std::get_if<ApplicationEvent>(&input));
      flow = code ? ControlFlow::exit(*code) : ControlFlow::wait();
    });
  }

 private:
  EventLoop& loop_;
  const ProcessEnvironment env_;
  std::optional<WebView2Loader> loader_;
  UniqueWindow window_;
  // Declared after the window, so web views close before it goes.
  std::shared_ptr<WebContext> context_;
};

}  // namespace

int run_smoke_test_mode(const AppConstants& constants, std::chrono::seconds limit) {
  EventLoop loop;
  WinSmokeTestPorts ports(loop);
  return run_smoke_test(ports, SmokeTestSettings{constants.web_app_host, limit});
}

}  // namespace kestal::win
