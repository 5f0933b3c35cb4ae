#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestal::test {

// The server side of a loopback connection in tests, over the platform's sockets. Failures of
// setting up throw, which fails the test that needed the socket.
class TestSocket {
 public:
  // A socket listening on 127.0.0.1 at a port the system chooses.
  static TestSocket listen_on_loopback();

  TestSocket(TestSocket&& other) noexcept;
  TestSocket& operator=(TestSocket&& other) noexcept;
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;
  ~TestSocket();

  std::uint16_t port() const;
  TestSocket accept() const;
  // Bytes received, 0 at the end of the stream or on an error.
  std::size_t receive(char* buffer, std::size_t size) const;
  // False when the client went away before every byte was sent.
  bool send(std::string_view bytes) const;

 private:
  explicit TestSocket(std::uintptr_t handle) : handle_(handle) {}
  static constexpr std::uintptr_t none = ~std::uintptr_t{0};
  std::uintptr_t handle_ = none;
};

}  // namespace kestal::test
