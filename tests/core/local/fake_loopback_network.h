#pragma once
#include <chrono>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "local/loopback_socket.h"

namespace kestal::test {

// Stands in for the sockets: each connection takes the next scripted answer, and what the
// exchange did is recorded per connection. With no answer left, nothing is listening. Time is
// the network's own clock, which moves only while a receive waits.
class FakeLoopbackNetwork final : public LoopbackNetwork {
 public:
  struct Answer {
    std::optional<TransportError> connect_error{};
    std::optional<TransportError> timeouts_error{};
    std::optional<TransportError> send_error{};
    std::optional<TransportError> read_error{};  // given once the reply has been read
    std::string reply{};
    std::size_t piece = 0;                        // bytes per receive at most; 0: as many as asked
    std::chrono::milliseconds pause{0};           // before each piece arrives
    bool stays_open = false;                      // after the reply: silence instead of the end
    std::chrono::milliseconds connect_takes{0};
  };

  struct Connection {
    std::uint16_t port = 0;
    std::chrono::milliseconds connect_timeout{0};
    std::optional<std::chrono::milliseconds> timeouts{};
    std::string sent{};
    std::size_t delivered = 0;                      // reply bytes handed to the exchange
    std::vector<std::chrono::milliseconds> waits{};  // what each receive was allowed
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
    clock += next.connect_takes;
    if (next.connect_error) return *next.connect_error;
    connections.push_back(Connection{.port = port, .connect_timeout = timeout});
    return std::unique_ptr<LoopbackConnection>(
        std::make_unique<FakeConnection>(connections.back(), std::move(next), clock));
  }

  std::chrono::steady_clock::time_point now() const override { return clock; }

  std::deque<Answer> answers;
  std::deque<Connection> connections;  // a deque keeps each record in place while connections are open
  std::chrono::steady_clock::time_point clock{};

 private:
  class FakeConnection final : public LoopbackConnection {
   public:
    FakeConnection(Connection& record, Answer answer, std::chrono::steady_clock::time_point& clock)
        : record_(record), answer_(std::move(answer)), clock_(clock) {}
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
    Transported<Receipt> receive(std::span<char> into, std::chrono::milliseconds wait) override {
      record_.waits.push_back(wait);
      const std::size_t left = answer_.reply.size() - record_.delivered;
      if (left == 0) {
        if (answer_.read_error) return *answer_.read_error;
        if (!answer_.stays_open) return Receipt{Receipt::Kind::end};
        clock_ += wait;
        return Receipt{Receipt::Kind::quiet};
      }
      if (answer_.pause > wait) {
        clock_ += wait;
        return Receipt{Receipt::Kind::quiet};
      }
      clock_ += answer_.pause;
      std::size_t size = std::min(left, into.size());
      if (answer_.piece != 0) size = std::min(size, answer_.piece);
      answer_.reply.copy(into.data(), size, record_.delivered);
      record_.delivered += size;
      return Receipt{Receipt::Kind::bytes, size};
    }

   private:
    Connection& record_;
    Answer answer_;
    std::chrono::steady_clock::time_point& clock_;
  };
};

}  // namespace kestal::test
