#pragma once
#include <windows.h>

#include <winhttp.h>

#include <functional>
#include <utility>

namespace kestal::win {

// The WinHTTP calls a download makes. The product always uses the system's; tests replace
// them to reach failures no real server can cause (a root handle that cannot be opened).
struct WinHttpApi {
  std::function<HINTERNET(LPCWSTR agent, DWORD access, LPCWSTR proxy, LPCWSTR bypass, DWORD flags)> open;
  std::function<BOOL(HINTERNET, int resolve, int connect, int send, int receive)> set_timeouts;
  std::function<HINTERNET(HINTERNET, LPCWSTR host, INTERNET_PORT, DWORD reserved)> connect;
  std::function<HINTERNET(HINTERNET, LPCWSTR verb, LPCWSTR object, LPCWSTR version, LPCWSTR referrer,
                          LPCWSTR* accept_types, DWORD flags)>
      open_request;
  std::function<BOOL(HINTERNET, LPCWSTR headers, DWORD headers_length, LPVOID body, DWORD body_length,
                     DWORD total_length, DWORD_PTR context)>
      send_request;
  std::function<BOOL(HINTERNET, LPVOID reserved)> receive_response;
  std::function<BOOL(HINTERNET, DWORD level, LPCWSTR name, LPVOID buffer, LPDWORD length, LPDWORD index)>
      query_headers;
  std::function<BOOL(HINTERNET, LPDWORD available)> query_data_available;
  std::function<BOOL(HINTERNET, LPVOID buffer, DWORD to_read, LPDWORD read)> read_data;
  std::function<BOOL(HINTERNET)> close_handle;
};

const WinHttpApi& system_winhttp();

// Owns one WinHTTP handle (root, connection or request) and closes it through the API that
// opened it.
class InternetHandle {
 public:
  InternetHandle() = default;
  InternetHandle(const WinHttpApi& api, HINTERNET handle) : api_(&api), handle_(handle) {}
  ~InternetHandle() { reset(); }
  InternetHandle(InternetHandle&& other) noexcept
      : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    if (this != &other) {
      reset();
      api_ = other.api_;
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;

  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_) api_->close_handle(std::exchange(handle_, nullptr));
  }

 private:
  const WinHttpApi* api_ = nullptr;
  HINTERNET handle_ = nullptr;
};

}  // namespace kestal::win
