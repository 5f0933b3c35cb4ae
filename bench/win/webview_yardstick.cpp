// A plain WebView2 program, the yardstick for the app's first window: it waits for the same
// signal as the app ("Local\Kestal.App.Show", which a second start sets), then makes a window of
// the main window's size, a WebView2 environment and controller on it, and navigates to the
// address it was given. Nothing else: no tray, no local service, no settings, no handlers.
//   kestal_webview_yardstick.exe ADDRESS
// It loads WebView2Loader.dll from its own folder, as the app does. Never shipped.
#include <windows.h>

#include <WebView2.h>

#include <string>

#include "web/com_handler.h"
#include "web/com_ptr.h"

namespace {

using kestal::win::ComHandler;
using kestal::win::ComPtr;

using EnvironmentDone = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>;
using ControllerDone = ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                  IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>;
using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

ComPtr<ICoreWebView2Controller> controller;  // kept for the window's life

std::wstring own_folder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIZE && controller) {
    RECT client{};
    ::GetClientRect(window, &client);
    controller->put_Bounds(client);
  }
  if (message == WM_DESTROY) ::PostQuitMessage(0);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// The main window's default: 1200 x 820 logical pixels inside the frame.
HWND make_window() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = L"KestalWebViewYardstick";
  ::RegisterClassW(&window_class);
  RECT frame{0, 0, 1200, 820};
  ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"WebView2 yardstick", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                  nullptr, nullptr, window_class.hInstance, nullptr);
  if (window) ::ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
  std::wstring address = command_line;
  std::erase(address, L'"');
  if (address.empty()) return 2;
  // What a plain program does as it starts: COM, and the loader, which it would import.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HMODULE loader = ::LoadLibraryExW((own_folder() + L"WebView2Loader.dll").c_str(), nullptr, 0);
  const auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(::GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return 1;
  const HANDLE signal = ::CreateEventW(nullptr, FALSE, FALSE, L"Local\\Kestal.App.Show");
  if (!signal || ::WaitForSingleObject(signal, INFINITE) != WAIT_OBJECT_0) return 1;

  const HWND window = make_window();
  if (!window) return 1;
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring data_folder = std::wstring(temp) + L"kestal-webview-yardstick";
  auto environment_done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(
      new EnvironmentDone([window, address](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (FAILED(result) || !environment) return ::PostQuitMessage(1), S_OK;
        auto controller_done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::adopt(
            new ControllerDone([window, address](HRESULT made, ICoreWebView2Controller* created) -> HRESULT {
              if (FAILED(made) || !created) return ::PostQuitMessage(1), S_OK;
              created->AddRef();
              controller = ComPtr<ICoreWebView2Controller>::adopt(created);
              RECT client{};
              ::GetClientRect(window, &client);
              controller->put_Bounds(client);
              ComPtr<ICoreWebView2> view;
              if (SUCCEEDED(controller->get_CoreWebView2(view.put())) && view) view->Navigate(address.c_str());
              return S_OK;
            }));
        return environment->CreateCoreWebView2Controller(window, controller_done.get());
      }));
  if (FAILED(create(nullptr, data_folder.c_str(), nullptr, environment_done.get()))) return 1;

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
