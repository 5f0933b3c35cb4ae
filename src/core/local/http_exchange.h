#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "local/loopback_socket.h"
#include "local/transport_error.h"

namespace kestal {

// The status and body of a reply from the local service.
struct HttpReply {
  std::uint16_t status = 0;
  std::string body;  // every byte after the first blank line, as UTF-8 with U+FFFD for invalid sequences

  bool operator==(const HttpReply&) const = default;
};

// The bytes of one request: the head (request line and any headers, each ending in "\r\n"),
// then Host, Content-Length and Connection: close, a blank line and the body.
std::string request_text(std::uint16_t port, std::string_view head, std::string_view body);

// Cuts a raw reply into status and body; none when it is not an HTTP/1.x reply. No reply
// header is interpreted.
std::optional<HttpReply> parse_reply(std::string_view raw);

// One request and its reply over a fresh connection to 127.0.0.1:port. The timeout bounds the
// whole exchange, from the connection attempt to the end of the reply, which comes when the
// service closes; a reply longer than reply_limit bytes is refused as soon as it grows past it.
Transported<HttpReply> exchange(LoopbackNetwork& network, std::uint16_t port, std::string_view head,
                                std::string_view body, std::chrono::seconds timeout);

}  // namespace kestal
