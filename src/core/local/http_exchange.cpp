#include "local/http_exchange.h"

#include <algorithm>
#include <span>

#include "text/unicode_white_space.h"
#include "text/unsigned_decimal.h"
#include "text/utf8_text.h"

namespace kestal {

std::string request_text(std::uint16_t port, std::string_view head, std::string_view body) {
  std::string text(head);
  text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  text += body;
  return text;
}

std::optional<HttpReply> parse_reply(std::string_view raw) {
  const auto blank_line = raw.find("\r\n\r\n");
  if (blank_line == std::string_view::npos) return std::nullopt;
  const std::string_view head = raw.substr(0, blank_line);
  if (!is_valid_utf8(head)) return std::nullopt;
  if (!head.starts_with("HTTP/1.")) return std::nullopt;
  const auto pieces = split_unicode_white_space(head.substr(7));
  // The first piece is the minor version, the second the status; the reason phrase is never read.
  if (pieces.size() < 2) return std::nullopt;
  const auto status = parse_u16_decimal(pieces[1]);
  if (!status) return std::nullopt;
  return HttpReply{*status, utf8_lossy(raw.substr(blank_line + 4))};
}

namespace {

// Reads until the peer closes, within the deadline and the size limit.
Transported<std::string> read_reply(LoopbackNetwork& network, LoopbackConnection& connection,
                                    std::chrono::steady_clock::time_point deadline, std::chrono::seconds timeout) {
  std::string received;
  char chunk[16384];
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - network.now());
    if (left <= std::chrono::milliseconds::zero()) return reply_timed_out(timeout);
    // One byte past the limit is enough to know the reply is too large.
    const std::size_t room = std::min(sizeof chunk, reply_limit + 1 - received.size());
    auto got = connection.receive(std::span<char>(chunk, room), left);
    if (!got.ok()) return got.error();
    switch (got.value().kind) {
      case Receipt::Kind::end:
        return received;
      case Receipt::Kind::quiet:
        return reply_timed_out(timeout);
      case Receipt::Kind::bytes:
        received.append(chunk, std::min(got.value().size, room));
        if (received.size() > reply_limit) return reply_too_large();
        break;
    }
  }
}

}  // namespace

Transported<HttpReply> exchange(LoopbackNetwork& network, std::uint16_t port, std::string_view head,
                                std::string_view body, std::chrono::seconds timeout) {
  const std::chrono::milliseconds limit = timeout;
  const auto deadline = network.now() + limit;
  auto connected = network.connect(port, limit);
  if (!connected.ok()) return connected.error();
  // The connection is closed when this owner goes, on every path out.
  std::unique_ptr<LoopbackConnection> connection = std::move(connected.value());
  // Sending gets what the connection attempt left of the time.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - network.now());
  if (left <= std::chrono::milliseconds::zero()) return reply_timed_out(timeout);
  if (auto error = connection->set_timeouts(left)) return *error;
  if (auto error = connection->send_all(request_text(port, head, body))) return *error;
  auto received = read_reply(network, *connection, deadline, timeout);
  if (!received.ok()) return received.error();
  connection.reset();
  auto reply = parse_reply(received.value());
  if (!reply) return not_an_http_response();
  return *std::move(reply);
}

}  // namespace kestal
