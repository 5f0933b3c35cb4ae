#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "local/transport_error.h"

namespace kestal {

// One TCP connection to the loopback address; dropping it closes the socket.
class LoopbackConnection {
 public:
  virtual ~LoopbackConnection() = default;
  // Bounds every later single send and receive; the timeout is greater than zero.
  virtual std::optional<TransportError> set_timeouts(std::chrono::milliseconds timeout) = 0;
  virtual std::optional<TransportError> send_all(std::string_view bytes) = 0;
  // Everything the peer sends until it closes the connection.
  virtual Transported<std::string> read_to_end() = 0;
};

// Opens connections to 127.0.0.1 (IPv4 only, no name lookup).
class LoopbackNetwork {
 public:
  virtual ~LoopbackNetwork() = default;
  // A refused connection fails at once with kind connection_refused; one that does not
  // complete within the timeout gives "connection timed out".
  virtual Transported<std::unique_ptr<LoopbackConnection>> connect(std::uint16_t port,
                                                                   std::chrono::milliseconds timeout) = 0;
};

// The platform's sockets.
LoopbackNetwork& system_loopback_network();

}  // namespace kestal
