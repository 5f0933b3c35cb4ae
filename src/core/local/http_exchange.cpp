#include "local/http_exchange.h"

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

Transported<HttpReply> exchange(LoopbackNetwork& network, std::uint16_t port, std::string_view head,
                                std::string_view body, std::chrono::seconds timeout) {
  const std::chrono::milliseconds limit = timeout;
  auto connected = network.connect(port, limit);
  if (!connected.ok()) return connected.error();
  // The connection is closed when this owner goes, on every path out.
  std::unique_ptr<LoopbackConnection> connection = std::move(connected.value());
  if (auto error = connection->set_timeouts(limit)) return *error;
  if (auto error = connection->send_all(request_text(port, head, body))) return *error;
  auto received = connection->read_to_end();
  if (!received.ok()) return received.error();
  connection.reset();
  auto reply = parse_reply(received.value());
  if (!reply) return not_an_http_response();
  return *std::move(reply);
}

}  // namespace kestal
