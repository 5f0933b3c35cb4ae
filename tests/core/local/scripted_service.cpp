#include "core/local/scripted_service.h"

#include <chrono>
#include <thread>
#include <string_view>
#include <utility>

#include "local/loopback_socket.h"

namespace kestal::test {
namespace {

std::size_t content_length(std::string_view head) {
  constexpr std::string_view name = "\r\nContent-Length: ";
  const auto at = head.find(name);
  if (at == std::string_view::npos) return 0;
  std::size_t length = 0;
  for (auto i = at + name.size(); i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i) {
    length = length * 10 + static_cast<std::size_t>(head[i] - '0');
  }
  return length;
}

std::string read_request(const TestSocket& connection) {
  std::string request;
  char chunk[4096];
  std::size_t wanted = std::string::npos;
  while (request.size() < wanted) {
    const std::size_t got = connection.receive(chunk, sizeof chunk);
    if (got == 0) break;
    request.append(chunk, got);
    if (wanted == std::string::npos) {
      const auto blank_line = request.find("\r\n\r\n");
      if (blank_line != std::string::npos) wanted = blank_line + 4 + content_length(request.substr(0, blank_line));
    }
  }
  return request;
}

}  // namespace

ScriptedService::ScriptedService(std::string reply, Then then, std::chrono::milliseconds pause)
    : listener_(TestSocket::listen_on_loopback()),
      port_(listener_.port()),
      reply_(std::move(reply)),
      then_(then),
      pause_(pause),
      thread_([this] { serve(); }) {}

ScriptedService::~ScriptedService() { finish(); }

std::string ScriptedService::request() {
  finish();
  return request_;
}

std::size_t ScriptedService::sent() {
  finish();
  return sent_;
}

void ScriptedService::serve() {
  try {
    const TestSocket connection = listener_.accept();
    accepted_ = true;
    request_ = read_request(connection);
    if (then_ == Then::reply_and_close && connection.send(reply_)) sent_ = reply_.size();
    if (then_ == Then::trickle) {
      for (char byte : reply_) {
        std::this_thread::sleep_for(pause_);
        if (!connection.send(std::string_view(&byte, 1))) break;
        ++sent_;
      }
    }
    if (then_ == Then::stay_silent) {
      char chunk[4096];
      while (connection.receive(chunk, sizeof chunk) > 0) {
      }
    }
  } catch (...) {
    // A failed accept leaves the request empty, which the test then reports.
  }
}

void ScriptedService::finish() {
  if (!thread_.joinable()) return;
  // A test that failed before connecting would leave the thread in accept for ever.
  if (!accepted_) system_loopback_network().connect(port_, std::chrono::seconds(2));
  thread_.join();
}

std::uint16_t unused_loopback_port() { return TestSocket::listen_on_loopback().port(); }

}  // namespace kestal::test
