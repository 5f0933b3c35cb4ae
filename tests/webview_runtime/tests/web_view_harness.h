// A web view built the way the program builds one: the loader DLL from the test's own folder,
// an environment, a controller in a window of ours, and a handler on every event the program
// uses, recording what arrives and on which thread.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sys/wide_text.h"

namespace kestal::webview_runtime::test {

// The program's own conversions, where a missing string reads as empty.
inline std::string utf8(const wchar_t* text) { return text ? win::to_utf8(text) : std::string(); }
inline std::wstring wide(const std::string& text) { return win::to_wide(text); }
// Takes a CoTaskMem string from the API, frees it and returns its UTF-8 text.
std::string take(LPWSTR text);

struct Loader {
  HMODULE module = nullptr;
  decltype(&::CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
  decltype(&::GetAvailableCoreWebView2BrowserVersionString) browser_version = nullptr;
  void(STDAPICALLTYPE* objects)(long* alive, long* over_released) = nullptr;
  static const Loader& get();
};

// Owns one COM reference.
template <class T>
class Com {
 public:
  Com() = default;
  explicit Com(T* adopted) : p_(adopted) {}
  Com(Com&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Com& operator=(Com&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { reset(); }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T** put() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A handler object around a function, with a readable reference count.
template <class Interface, const IID& Iid, class... Args>
class Callback final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;
  static Com<Callback> make(Function f) { return Com<Callback>(new Callback(std::move(f))); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, Iid)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return f_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }
  ULONG references() const { return refs_; }

 private:
  explicit Callback(Function f) : f_(std::move(f)) {}
  Function f_;
  std::atomic<ULONG> refs_{1};
};

using EnvironmentCreated = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                    IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                    ICoreWebView2Environment*>;
using ControllerCreated = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                   ICoreWebView2Controller*>;
using ScriptDone = Callback<ICoreWebView2ExecuteScriptCompletedHandler, IID_ICoreWebView2ExecuteScriptCompletedHandler,
                            HRESULT, LPCWSTR>;
using InitScriptAdded = Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                 IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using NavigationStarting = Callback<ICoreWebView2NavigationStartingEventHandler,
                                    IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                    ICoreWebView2NavigationStartingEventArgs*>;

// Runs this thread's message loop until done() holds; false when the generous limit passes
// first (a hung bridge, not a slow one).
bool pump_until(const std::function<bool()>& done, DWORD limit_ms = 60000);

class WebViewHarness {
 public:
  explicit WebViewHarness(const std::wstring& user_data_folder);
  ~WebViewHarness();
  WebViewHarness(const WebViewHarness&) = delete;
  WebViewHarness& operator=(const WebViewHarness&) = delete;

  bool ready() const { return static_cast<bool>(view_); }
  HWND window() const { return window_; }
  ICoreWebView2* view() const { return view_.get(); }
  ICoreWebView2Controller* controller() const { return controller_.get(); }
  ICoreWebView2Environment* environment() const { return environment_.get(); }

  // Navigates and waits for the load to finish; the load's success.
  bool navigate(const std::string& uri);
  // Waits until more than `seen` loads have finished; the last one's success.
  bool wait_completed(std::size_t seen);
  // Runs a script in the page and waits for its JSON result.
  std::string execute(const std::string& script);
  std::string source() const;
  // Waits until the web view's window paints `expected` near its bottom right corner, away
  // from the page's text; the colour last painted there.
  COLORREF wait_for_corner_colour(COLORREF expected);

  // What arrived.
  struct Started {
    std::string uri;
    bool redirected;
  };
  struct Completed {
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    int http_status;  // -1: the arguments have no HTTP status
  };
  struct Message {
    std::string source;
    std::string json;
    HRESULT text_result;
    std::string text;
  };
  struct Permission {
    COREWEBVIEW2_PERMISSION_KIND kind;
    std::string uri;
  };
  std::vector<Started> started;
  std::vector<Completed> completed;
  std::vector<std::string> titles;
  std::vector<Message> messages;
  std::vector<std::string> new_windows;
  std::vector<Permission> permissions;
  std::vector<bool> full_screen;
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failures;
  std::set<DWORD> callback_threads;
  bool called_back_inside_creation = false;

  // How the handlers answer.
  std::function<bool(const std::string&)> refuse = [](const std::string&) { return false; };
  COREWEBVIEW2_PERMISSION_STATE permission_answer = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;

 private:
  void saw_callback() { callback_threads.insert(::GetCurrentThreadId()); }
  void add_handlers();

  HWND window_ = nullptr;
  Com<ICoreWebView2Environment> environment_;
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> view_;
};

}  // namespace kestal::webview_runtime::test
