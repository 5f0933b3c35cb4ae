#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "core/local/test_socket.h"

namespace kestal::test {

// A stand-in local service on 127.0.0.1 for one connection, served on its own thread. It
// reads the whole request (head and Content-Length body), then does as told.
class ScriptedService {
 public:
  enum class Then {
    reply_and_close,      // sends the reply, then closes
    close_without_reply,  // closes at once
    stay_silent,          // keeps the connection open until the client closes it
    trickle,              // sends the reply a byte at a time, a pause before each, then closes
  };

  explicit ScriptedService(std::string reply, Then then = Then::reply_and_close,
                           std::chrono::milliseconds pause = std::chrono::milliseconds(0));
  ScriptedService(const ScriptedService&) = delete;
  ScriptedService& operator=(const ScriptedService&) = delete;
  ~ScriptedService();

  std::uint16_t port() const { return port_; }
  // The request as it arrived; waits until the connection has been served.
  std::string request();
  // How many bytes of the reply went out before the client went away (all of a reply sent whole
  // at once, or none); waits like request().
  std::size_t sent();

 private:
  void serve();
  void finish();

  TestSocket listener_;
  std::uint16_t port_;
  std::string reply_;
  Then then_;
  std::chrono::milliseconds pause_;
  std::string request_;
  std::size_t sent_ = 0;
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

// A loopback port on which nothing listens (it was free a moment ago).
std::uint16_t unused_loopback_port();

}  // namespace kestal::test
