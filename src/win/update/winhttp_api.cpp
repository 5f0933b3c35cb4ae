#include "update/winhttp_api.h"

#include "sys/module_function.h"

namespace kestal::win {
namespace {

// Every call fails with the reason WinHTTP could not be loaded, so a download reports it as
// any other failure of WinHTTP.
WinHttpApi unavailable(DWORD reason) {
  auto fail = [reason] { ::SetLastError(reason); };
  return WinHttpApi{
      [fail](LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD) -> HINTERNET { return fail(), nullptr; },
      [fail](HINTERNET, int, int, int, int) -> BOOL { return fail(), FALSE; },
      [fail](HINTERNET, LPCWSTR, INTERNET_PORT, DWORD) -> HINTERNET { return fail(), nullptr; },
      [fail](HINTERNET, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR*, DWORD) -> HINTERNET { return fail(), nullptr; },
      [fail](HINTERNET, LPCWSTR, DWORD, LPVOID, DWORD, DWORD, DWORD_PTR) -> BOOL { return fail(), FALSE; },
      [fail](HINTERNET, LPVOID) -> BOOL { return fail(), FALSE; },
      [fail](HINTERNET, DWORD, LPCWSTR, LPVOID, LPDWORD, LPDWORD) -> BOOL { return fail(), FALSE; },
      [fail](HINTERNET, LPDWORD) -> BOOL { return fail(), FALSE; },
      [fail](HINTERNET, LPVOID, DWORD, LPDWORD) -> BOOL { return fail(), FALSE; },
      [fail](HINTERNET) -> BOOL { return fail(), FALSE; },
  };
}

WinHttpApi load_winhttp() {
  // Loaded on the first download rather than at start, so the tray does not pay for WinHTTP and
  // what it loads in turn; from the system folder only. It stays loaded for the process's life.
  const HMODULE module = ::LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return unavailable(::GetLastError());
  WinHttpApi api{
      module_function<decltype(&::WinHttpOpen)>(module, "WinHttpOpen"),
      module_function<decltype(&::WinHttpSetTimeouts)>(module, "WinHttpSetTimeouts"),
      module_function<decltype(&::WinHttpConnect)>(module, "WinHttpConnect"),
      module_function<decltype(&::WinHttpOpenRequest)>(module, "WinHttpOpenRequest"),
      module_function<decltype(&::WinHttpSendRequest)>(module, "WinHttpSendRequest"),
      module_function<decltype(&::WinHttpReceiveResponse)>(module, "WinHttpReceiveResponse"),
      module_function<decltype(&::WinHttpQueryHeaders)>(module, "WinHttpQueryHeaders"),
      module_function<decltype(&::WinHttpQueryDataAvailable)>(module, "WinHttpQueryDataAvailable"),
      module_function<decltype(&::WinHttpReadData)>(module, "WinHttpReadData"),
      module_function<decltype(&::WinHttpCloseHandle)>(module, "WinHttpCloseHandle"),
  };
  const bool complete = api.open && api.set_timeouts && api.connect && api.open_request && api.send_request &&
                        api.receive_response && api.query_headers && api.query_data_available && api.read_data && api.close_handle;
  return complete ? api : unavailable(ERROR_PROC_NOT_FOUND);
}

}  // namespace

const WinHttpApi& system_winhttp() {
  static const WinHttpApi api = load_winhttp();
  return api;
}

}  // namespace kestal::win
