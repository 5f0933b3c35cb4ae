/*
 * Loopback server sockets for tests on Windows, built on Winsock. Winsock is started before the
 * first listening socket is made; accepted sockets come from a listening one, so they need no
 * start of their own. Each object owns one socket handle and closes it when destroyed, while a
 * moved-from object holds the none value and closes nothing.
 */
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/local/test_socket.h"

namespace kestal::test {
namespace {

SOCKET socket_of(std::uintptr_t handle) { return static_cast<SOCKET>(handle); }

// Winsock reports its errors through WSAGetLastError and not errno, so the code has to be read
// before another socket call can replace it.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + " failed with " + std::to_string(::WSAGetLastError()));
}

void start_winsock() {
  // A static local is initialised once, even with several threads calling. The result is kept, so
  // after a failed start every later call throws as well.
  static const int result = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (result != 0) throw std::runtime_error("WSAStartup failed with " + std::to_string(result));
}

}  // namespace

TestSocket TestSocket::listen_on_loopback() {
  start_winsock();
  const SOCKET handle = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle == INVALID_SOCKET) fail("WSASocketW");
  // From here the object owns the handle, so a throw from bind or listen closes it on the way out.
  TestSocket socket(static_cast<std::uintptr_t>(handle));
  // The zeroed port asks the system for a free one, which port() looks up afterwards.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) fail("bind");
  if (::listen(handle, 8) == SOCKET_ERROR) fail("listen");
  return socket;
}

TestSocket::TestSocket(TestSocket&& other) noexcept : handle_(std::exchange(other.handle_, none)) {}

TestSocket& TestSocket::operator=(TestSocket&& other) noexcept {
  // A self-move must not close the handle it is about to keep.
  if (this != &other) {
    if (handle_ != none) ::closesocket(socket_of(handle_));
    handle_ = std::exchange(other.handle_, none);
  }
  return *this;
}

TestSocket::~TestSocket() {
  if (handle_ != none) ::closesocket(socket_of(handle_));
}

std::uint16_t TestSocket::port() const {
  sockaddr_in address{};
  int size = sizeof address;
  if (::getsockname(socket_of(handle_), reinterpret_cast<sockaddr*>(&address), &size) == SOCKET_ERROR) {
    fail("getsockname");
  }
  return ::ntohs(address.sin_port);
}

TestSocket TestSocket::accept() const {
  const SOCKET handle = ::accept(socket_of(handle_), nullptr, nullptr);
  if (handle == INVALID_SOCKET) fail("accept");
  return TestSocket(static_cast<std::uintptr_t>(handle));
}

std::size_t TestSocket::receive(char* buffer, std::size_t size) const {
  // Winsock takes the length as an int, so a larger buffer is capped at INT_MAX; a short read is
  // allowed anyway. An error gives -1 and so returns 0, the same as the end of the stream.
  const int got = ::recv(socket_of(handle_), buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool TestSocket::send(std::string_view bytes) const {
  while (!bytes.empty()) {
    // Longer input goes out in pieces that fit an int, and the view shrinks by what was really
    // sent.
    const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int sent = ::send(socket_of(handle_), bytes.data(), piece, 0);
    if (sent == SOCKET_ERROR) return false;  // the client went away; the test judges what it received
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace kestal::test
#endif
