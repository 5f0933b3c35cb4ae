#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <span>
#include <string>
#include <utility>

#include "local/loopback_socket.h"
#include "local/socket_calls.h"

namespace kestal {
namespace {

// Owns one Winsock socket.
class WinSocket {
 public:
  explicit WinSocket(SOCKET socket) : socket_(socket) {}
  // The source is left with INVALID_SOCKET, so that only one object closes the socket.
  WinSocket(WinSocket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  WinSocket& operator=(WinSocket&& other) noexcept {
    // Without this check a move onto itself would close the socket it is meant to keep.
    if (this != &other) {
      reset();
      socket_ = std::exchange(other.socket_, INVALID_SOCKET);
    }
    return *this;
  }
  WinSocket(const WinSocket&) = delete;
  WinSocket& operator=(const WinSocket&) = delete;
  ~WinSocket() { reset(); }

  SOCKET get() const { return socket_; }
  bool valid() const { return socket_ != INVALID_SOCKET; }

 private:
  void reset() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  SOCKET socket_;
};

// Owns a buffer that FormatMessageW allocated.
class LocalText {
 public:
  LocalText() = default;
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;
  ~LocalText() {
    if (text_) ::LocalFree(text_);
  }
  // For one fill only: a second would overwrite the first buffer's address without freeing it.
  wchar_t** out() { return &text_; }
  const wchar_t* get() const { return text_; }

 private:
  wchar_t* text_ = nullptr;
};

// Converts in two passes, the first only measuring. Given an explicit length, WideCharToMultiByte
// adds no terminating zero, so the measured size is exactly the string's. Empty input or a failed
// measurement gives an empty string.
std::string utf8_from_wide(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// The system's description of an error, without the line end FormatMessageW adds.
std::string describe(DWORD code) {
  LocalText text;
  // With ALLOCATE_BUFFER the function expects the address of a pointer in place of a buffer, hence
  // the cast. IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are
  // passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(text.out()), 0, nullptr);
  std::string description = length == 0 ? std::string() : utf8_from_wide(text.get(), static_cast<int>(length));
  while (!description.empty() && std::string_view(" \t\r\n").find(description.back()) != std::string_view::npos) {
    description.pop_back();
  }
  // Reached when the system has no text for the code or the conversion failed; the number still
  // identifies the error.
  if (description.empty()) return "system error " + std::to_string(code);
  return description;
}

// Of the codes that come through here, only WSAECONNREFUSED gets a kind of its own, so that a port
// nobody listens on can be told from other failures.
TransportError system_error(int code) {
  const auto kind = code == WSAECONNREFUSED ? TransportError::Kind::connection_refused : TransportError::Kind::system;
  const auto number = static_cast<DWORD>(code);
  return os_error(kind, describe(number), number);
}

// To be called straight after the failing call, before another Winsock call on this thread
// replaces the code.
TransportError last_error() { return system_error(::WSAGetLastError()); }

// Winsock is started once for the whole run and never cleaned up: exchanges may run on any
// thread until the process ends.
int winsock_started() {
  // A local static is initialised once even when several threads arrive together; a failed start
  // is kept as well and not tried again.
  static const int result = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result;
}

std::optional<TransportError> set_blocking(SOCKET socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  if (::ioctlsocket(socket, FIONBIO, &non_blocking) == SOCKET_ERROR) return last_error();
  return std::nullopt;
}

// Windows retries a refused SYN for about two seconds, even on loopback, which would turn
// "nothing is listening" into a time-out; asking for no retransmission makes it fail at once.
// Systems without this option keep their default.
void refuse_at_once(SOCKET socket) {
  TCP_INITIAL_RTO_PARAMETERS parameters{};
  parameters.Rtt = TCP_INITIAL_RTO_UNSPECIFIED_RTT;
  parameters.MaxSynRetransmissions = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
  DWORD returned = 0;
  win::platform::WSAIoctl(socket, SIO_TCP_INITIAL_RTO, &parameters, sizeof parameters, nullptr, 0, &returned, nullptr,
                          nullptr);
}

timeval as_timeval(std::chrono::milliseconds timeout) {
  timeval limit{};
  // 2500 ms becomes 2 s and 500000 microseconds. The seconds are capped because long has 32 bits
  // on Windows.
  limit.tv_sec = static_cast<long>(std::min<long long>(timeout.count() / 1000, LONG_MAX));
  limit.tv_usec = static_cast<long>((timeout.count() % 1000) * 1000);
  return limit;
}

// Waits for a non-blocking connect to finish; a failed attempt shows in the exception set.
std::optional<TransportError> finish_connect(SOCKET socket, std::chrono::milliseconds timeout) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  timeval limit = as_timeval(timeout);
  // Winsock ignores the first argument, which other systems use for the highest descriptor.
  const int ready = ::select(0, nullptr, &writable, &failed, &limit);
  if (ready == SOCKET_ERROR) return last_error();
  if (ready == 0) return connect_timed_out();
  // select only tells that the attempt is over; SO_ERROR tells how it ended, with zero for a
  // connection made.
  int error = 0;
  int size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == SOCKET_ERROR) {
    return last_error();
  }
  if (error != 0) return system_error(error);
  return std::nullopt;
}

class WinConnection final : public LoopbackConnection {
 public:
  explicit WinConnection(WinSocket socket) : socket_(std::move(socket)) {}

  std::optional<TransportError> set_timeouts(std::chrono::milliseconds timeout) override {
    // Winsock takes these limits as a DWORD of milliseconds, in which zero means no limit at all.
    const DWORD limit = static_cast<DWORD>(std::min<long long>(timeout.count(), MAXDWORD));
    for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
      if (::setsockopt(socket_.get(), SOL_SOCKET, option, reinterpret_cast<const char*>(&limit), sizeof limit) ==
          SOCKET_ERROR) {
        return last_error();
      }
    }
    return std::nullopt;
  }

  std::optional<TransportError> send_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      // send takes its length as an int and may accept fewer bytes than offered, so the loop drops
      // just what went out and sends the rest. When it fails, earlier pieces may already have been
      // sent.
      const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
      const int sent = ::send(socket_.get(), bytes.data(), piece, 0);
      if (sent == SOCKET_ERROR) return last_error();
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return std::nullopt;
  }

  // Keeps silence apart from the end: quiet means nothing came within the wait and the connection
  // still stands, end means the other side finished sending. The buffer must not be empty, since a
  // recv of zero bytes returns 0, which reads here as the end.
  Transported<Receipt> receive(std::span<char> into, std::chrono::milliseconds wait) override {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_.get(), &readable);
    timeval limit = as_timeval(wait);
    const int ready = ::select(0, &readable, nullptr, nullptr, &limit);
    if (ready == SOCKET_ERROR) return last_error();
    if (ready == 0) return Receipt{Receipt::Kind::quiet};
    const int piece = static_cast<int>(std::min<std::size_t>(into.size(), INT_MAX));
    const int got = ::recv(socket_.get(), into.data(), piece, 0);
    if (got == 0) return Receipt{Receipt::Kind::end};
    if (got == SOCKET_ERROR) {
      const int code = ::WSAGetLastError();
      // A receive side already shut down has nothing more to give: that is the end of the stream.
      if (code == WSAESHUTDOWN) return Receipt{Receipt::Kind::end};
      // The limit from set_timeouts can also run out inside recv; that counts as silence, not as a
      // failure.
      if (code == WSAETIMEDOUT) return Receipt{Receipt::Kind::quiet};
      return system_error(code);
    }
    return Receipt{Receipt::Kind::bytes, static_cast<std::size_t>(got)};
  }

 private:
  WinSocket socket_;
};

class WinLoopbackNetwork final : public LoopbackNetwork {
 public:
  Transported<std::unique_ptr<LoopbackConnection>> connect(std::uint16_t port,
                                                           std::chrono::milliseconds timeout) override {
    // WSAStartup returns its error code directly, so it is not fetched through last_error.
    if (const int startup = winsock_started(); startup != 0) return system_error(startup);
    // Not inheritable: a process the app starts must not hold the service's connection open.
    WinSocket socket(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    if (!socket.valid()) return last_error();
    // Has to come before connect, which sends the first SYN.
    refuse_at_once(socket.get());
    if (auto error = set_blocking(socket.get(), false)) return *error;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
      const int code = ::WSAGetLastError();
      // WSAEWOULDBLOCK is the usual answer of a non-blocking connect and means the attempt is
      // under way; other codes are final. A connect that succeeds at once skips the wait.
      if (code != WSAEWOULDBLOCK) return system_error(code);
      if (auto error = finish_connect(socket.get(), timeout)) return *error;
    }
    // The connection relies on blocking mode: SO_RCVTIMEO and SO_SNDTIMEO act on blocking calls,
    // and send_all would report a full send buffer as an error otherwise.
    if (auto error = set_blocking(socket.get(), true)) return *error;
    return std::unique_ptr<LoopbackConnection>(std::make_unique<WinConnection>(std::move(socket)));
  }
};

}  // namespace

LoopbackNetwork& system_loopback_network() {
  // Made on first use and shared by all callers; it has no fields, and each connection owns its
  // own socket.
  static WinLoopbackNetwork network;
  return network;
}

}  // namespace kestal
