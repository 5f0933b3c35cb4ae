/*
 * Loads WebView2Loader.dll at run time, finds its two functions and asks for the installed
 * runtime's version, turning failures into readable errors. load_webview2_loader comes first,
 * since runtime_version needs the exports it fills in; those pointers hold only while the module
 * beside them stays loaded.
 */
#include "web/webview2_loader.h"

#include <string_view>

#include "sys/module_function.h"
#include "sys/wide_text.h"
#include "web/com_ptr.h"

namespace kestal::win {

// On an English system, 0x80070002 with "load failed" gives "load failed: The system cannot find
// the file specified (error 2147942402)".
std::string hresult_text(std::string_view what, HRESULT result) {
  wchar_t* text = nullptr;
  // The system allocates the text, hence LocalFree below; inserts are ignored because no arguments
  // are passed for them.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string description = length ? to_utf8(std::wstring_view(text, length)) : std::string();
  if (text) ::LocalFree(text);
  // System messages usually end in a full stop and a line break, which would split the sentence
  // before the number.
  while (!description.empty() && std::string_view(" \t\r\n.").find(description.back()) != std::string_view::npos) {
    description.pop_back();
  }
  std::string message(what);
  if (!description.empty()) message += ": " + description;
  return message + " (error " + std::to_string(static_cast<unsigned long>(result)) + ")";
}

std::variant<WebView2Loader, WebViewError> load_webview2_loader(const FilePath& folder) {
  if (folder.empty()) return WebViewError{"the program's folder is unknown, so WebView2Loader.dll can't be found"};
  const auto file = folder / loader_file_name;
  // An absolute path with these flags never falls back to the search path.
  UniqueModule module(::LoadLibraryExW(file.wstring().c_str(), nullptr,
                                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!module) {
    // Read at once, before another call can overwrite it.
    const DWORD code = ::GetLastError();
    return WebViewError{hresult_text("WebView2Loader.dll couldn't be loaded from the program's folder",
                                     HRESULT_FROM_WIN32(code))};
  }
  WebView2Loader loader;
  loader.exports.create_environment =
      module_function<WebView2Exports::CreateEnvironment>(module.get(), "CreateCoreWebView2EnvironmentWithOptions");
  loader.exports.browser_version = module_function<WebView2Exports::BrowserVersion>(
      module.get(), "GetAvailableCoreWebView2BrowserVersionString");
  if (!loader.exports.create_environment || !loader.exports.browser_version) {
    return WebViewError{"WebView2Loader.dll in the program's folder lacks the WebView2 functions"};
  }
  // Moving the module keeps the same handle, so the function pointers found above stay valid.
  loader.module = std::move(module);
  return loader;
}

std::variant<std::string, WebViewError> runtime_version(const WebView2Exports& exports) {
  CoTaskText version;
  // A null folder asks for the installed runtime rather than a fixed copy.
  const HRESULT result = exports.browser_version(nullptr, version.put());
  if (FAILED(result)) return WebViewError{hresult_text("the WebView2 runtime isn't installed or can't be used", result)};
  // Older loaders say "no runtime" by succeeding without a version.
  if (!version.get() || !*version.get()) return WebViewError{"the WebView2 runtime isn't installed"};
  return to_utf8(version.get());
}

}  // namespace kestal::win
