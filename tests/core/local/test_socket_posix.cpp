/*
 * Loopback server sockets for tests on systems other than Windows. A test listens, reads the
 * chosen port, accepts a client and then exchanges bytes with it. Each object owns one descriptor,
 * stored widened to an unsigned integer, and closes it when destroyed; a moved-from object holds
 * the none value and closes nothing.
 */
#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "core/local/test_socket.h"

namespace kestal::test {
namespace {

int fd_of(std::uintptr_t handle) { return static_cast<int>(handle); }

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::system_category(), what); }

}  // namespace

TestSocket TestSocket::listen_on_loopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  // Ownership passes to the object before bind and listen, so the destructor closes the descriptor
  // if either of them throws.
  TestSocket socket(static_cast<std::uintptr_t>(fd));
  // The port stays 0, which lets the system pick a free one; port() reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) fail("bind");
  if (::listen(fd, 8) < 0) fail("listen");
  return socket;
}

TestSocket::TestSocket(TestSocket&& other) noexcept : handle_(std::exchange(other.handle_, none)) {}

TestSocket& TestSocket::operator=(TestSocket&& other) noexcept {
  // Without this check a self-move would close the descriptor the object goes on using.
  if (this != &other) {
    if (handle_ != none) ::close(fd_of(handle_));
    handle_ = std::exchange(other.handle_, none);
  }
  return *this;
}

TestSocket::~TestSocket() {
  if (handle_ != none) ::close(fd_of(handle_));
}

std::uint16_t TestSocket::port() const {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd_of(handle_), reinterpret_cast<sockaddr*>(&address), &size) < 0) fail("getsockname");
  return ntohs(address.sin_port);
}

TestSocket TestSocket::accept() const {
  int fd = -1;
  // A signal can interrupt the wait without any fault in the socket, so that case is retried.
  do {
    fd = ::accept4(fd_of(handle_), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("accept");
  return TestSocket(static_cast<std::uintptr_t>(fd));
}

std::size_t TestSocket::receive(char* buffer, std::size_t size) const {
  ssize_t got = -1;
  do {
    got = ::recv(fd_of(handle_), buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool TestSocket::send(std::string_view bytes) const {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the whole test process. The call may take fewer bytes than offered, hence the
    // loop.
    const ssize_t sent = ::send(fd_of(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;  // the client went away; the test judges what it received
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace kestal::test
#endif
