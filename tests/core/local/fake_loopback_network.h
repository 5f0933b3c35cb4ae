#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/loopback_socket.h"

namespace kestal::test {

// Stands in for the sockets: each connection takes the next scripted answer, and what the
// exchange did is recorded per connection. With no answer left, nothing is listening.
class FakeLoopbackNetwork final : public LoopbackNetwork {
 public:
  struct Answer {
    std::optional<TransportError> connect_error{};
    std::optional<TransportError> timeouts_error{};
    std::optional<TransportError> send_error{};
    std::optional<TransportError> read_error{};
    std::string reply{};
  };

  struct Connection {
    std::uint16_t port = 0;
    std::chrono::milliseconds connect_timeout{0};
    std::optional<std::chrono::milliseconds> timeouts{};
    std::string sent{};
    bool closed = false;
  };

  void answer(std::string reply) { answers.push_back(Answer{.reply = std::move(reply)}); }
  void answer(Answer scripted) { answers.push_back(std::move(scripted)); }

  // A reply with the given status line ("200 OK") and body, and no headers.
  void answer_http(std::string_view status, std::string_view body) {
    answer("HTTP/1.1 " + std::string(status) + "\r\n\r\n" + std::string(body));
  }

  Transported<std::unique_ptr<LoopbackConnection>> connect(std::uint16_t port,
                                                           std::chrono::milliseconds timeout) override {
    if (answers.empty()) return TransportError{TransportError::Kind::connection_refused, "refused (os error 111)"};
    Answer next = std::move(answers.front());
    answers.pop_front();
    if (next.connect_error) return *next.connect_error;
    connections.push_back(Connection{.port = port, .connect_timeout = timeout});
    return std::unique_ptr<LoopbackConnection>(std::make_unique<FakeConnection>(connections.back(), std::move(next)));
  }

  std::deque<Answer> answers;
  std::deque<Connection> connections;  // a deque keeps each record in place while connections are open

 private:
  class FakeConnection final : public LoopbackConnection {
   public:
    FakeConnection(Connection& record, Answer answer) : record_(record), answer_(std::move(answer)) {}
    ~FakeConnection() override { record_.closed = true; }

    std::optional<TransportError> set_timeouts(std::chrono::milliseconds timeout) override {
      record_.timeouts = timeout;
      return answer_.timeouts_error;
    }
    std::optional<TransportError> send_all(std::string_view bytes) override {
      if (answer_.send_error) return answer_.send_error;
      record_.sent += bytes;
      return std::nullopt;
    }
    Transported<std::string> read_to_end() override {
      if (answer_.read_error) return *answer_.read_error;
      return answer_.reply;
    }

   private:
    Connection& record_;
    Answer answer_;
  };
};

}  // namespace kestal::test
