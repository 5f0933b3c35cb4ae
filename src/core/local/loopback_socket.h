#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "local/transport_error.h"

namespace kestal {

// What one receive gave: some bytes, the end of the stream, or nothing within the wait.
struct Receipt {
  enum class Kind { bytes, end, quiet };
  Kind kind = Kind::end;
  std::size_t size = 0;  // only for bytes; never 0 then

  bool operator==(const Receipt&) const = default;
};

// One TCP connection to the loopback address; dropping it closes the socket.
class LoopbackConnection {
 public:
  virtual ~LoopbackConnection() = default;
  // Bounds every later single send and receive; the timeout is greater than zero.
  virtual std::optional<TransportError> set_timeouts(std::chrono::milliseconds timeout) = 0;
  virtual std::optional<TransportError> send_all(std::string_view bytes) = 0;
  // Waits up to `wait` (greater than zero) for the peer, then stores at most into.size() bytes
  // (at least one) of what it sent.
  virtual Transported<Receipt> receive(std::span<char> into, std::chrono::milliseconds wait) = 0;
};

// Opens connections to 127.0.0.1 (IPv4 only, no name lookup).
class LoopbackNetwork {
 public:
  virtual ~LoopbackNetwork() = default;
  // A refused connection fails at once with kind connection_refused; one that does not
  // complete within the timeout gives "connection timed out".
  virtual Transported<std::unique_ptr<LoopbackConnection>> connect(std::uint16_t port,
                                                                   std::chrono::milliseconds timeout) = 0;
  // The clock that an exchange's whole time is measured on.
  virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

// The platform's sockets.
LoopbackNetwork& system_loopback_network();

}  // namespace kestal
