// The two loader functions the program calls.
#include <winsock2.h>

#include "environment.h"

namespace kestal::webview_runtime {

HRESULT co_task_string(const std::string& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  const std::wstring w = wide(text);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  std::copy(w.c_str(), w.c_str() + w.size() + 1, *out);
  return S_OK;
}

namespace {

// What the real loader answers on a machine without a runtime.
constexpr HRESULT no_runtime = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// One request on a connection of its own, answered by one line.
std::optional<nlohmann::json> ask_bridge(const nlohmann::json& message) {
  auto socket = BridgeSocket::connect_to_bridge();
  if (!socket) return std::nullopt;
  const DWORD limit_ms = 60000;
  ::setsockopt(socket->get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit_ms), sizeof limit_ms);
  if (!socket->send_line(message)) return std::nullopt;
  std::string line;
  char c;
  while (::recv(socket->get(), &c, 1, 0) == 1 && c != '\n') line.push_back(c);
  auto reply = nlohmann::json::parse(line, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  return reply;
}

// One line appended to the file a test names in KESTAL_WEBVIEW_OBJECTS_FILE: a file, not the
// bridge, since the counts change often and must still land when every connection is gone.
void report_objects(long alive, long over_released) noexcept {
  try {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"KESTAL_WEBVIEW_OBJECTS_FILE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const std::string line = nlohmann::json{{"pid", static_cast<long long>(::GetCurrentProcessId())},
                                            {"alive", alive},
                                            {"overReleased", over_released}}
                                 .dump() +
                             "\n";
    HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
  } catch (...) {
  }
}

// Set before any object exists: static initialisation of the DLL runs ahead of its exports.
const bool reporting = [] {
  object_counts().report = &report_objects;
  return true;
}();

}  // namespace
}  // namespace kestal::webview_runtime

using namespace kestal::webview_runtime;

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
  try {
    if (!versionInfo) return E_POINTER;
    *versionInfo = nullptr;
    const auto reply = ask_bridge({{"op", "version"}, {"browserExecutableFolder", utf8(browserExecutableFolder)}});
    if (!reply || !reply->value("ok", false)) return no_runtime;
    return co_task_string(reply->value("version", ""), versionInfo);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Not WebView2's: how many of the runtime's COM objects are alive, and how many Releases went
// past zero, for tests to assert on.
extern "C" void STDAPICALLTYPE KestalWebViewRuntimeObjects(long* alive, long* over_released) {
  if (alive) *alive = object_counts().alive.load();
  if (over_released) *over_released = object_counts().over_released.load();
}

STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
                                                ICoreWebView2EnvironmentOptions* environmentOptions,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  try {
    if (!handler) return E_POINTER;
    auto session = BridgeSession::open();
    if (!session) return no_runtime;
    // The additional browser arguments reach Chromium, as WebView2 puts them on its command line.
    std::string arguments;
    if (environmentOptions) {
      LPWSTR given = nullptr;
      if (SUCCEEDED(environmentOptions->get_AdditionalBrowserArguments(&given))) arguments = utf8(given);
      ::CoTaskMemFree(given);
    }
    session->record("CreateCoreWebView2EnvironmentWithOptions", {{"browserExecutableFolder", utf8(browserExecutableFolder)},
                                                                 {"userDataFolder", utf8(userDataFolder)},
                                                                 {"options", environmentOptions != nullptr},
                                                                 {"arguments", arguments}});
    session->request({{"op", "hello"}, {"folder", utf8(userDataFolder)}, {"arguments", arguments}},
                     [session, held = share<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(handler)](
                         const nlohmann::json& reply) {
                       if (!reply.value("ok", false)) {
                         (*held)->Invoke(static_cast<HRESULT>(reply.value("hresult", static_cast<long long>(E_FAIL))),
                                         nullptr);
                         return;
                       }
                       ComRef<Environment> environment(new Environment(session, reply.value("version", "")));
                       (*held)->Invoke(S_OK, environment.get());
                     });
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
