/*
 * Builds the TransportError values for failed exchanges, pairing each kind with its message text.
 */
#include "local/transport_error.h"

namespace kestal {

TransportError connect_timed_out() { return {TransportError::Kind::timed_out, "connection timed out"}; }

TransportError not_an_http_response() { return {TransportError::Kind::invalid_data, "not an HTTP response"}; }

TransportError reply_too_large() {
  // Shifting by 20 turns bytes into MiB: the limit of 4 << 20 reads as "4 MiB".
  return {TransportError::Kind::too_large, "reply larger than " + std::to_string(reply_limit >> 20) + " MiB"};
}

TransportError reply_timed_out(std::chrono::seconds timeout) {
  const auto n = timeout.count();
  // Only exactly 1 takes the singular, so 0 gives "0 seconds".
  return {TransportError::Kind::timed_out,
          "no complete reply within " + std::to_string(n) + (n == 1 ? " second" : " seconds")};
}

TransportError os_error(TransportError::Kind kind, std::string_view description, unsigned long code) {
  return {kind, std::string(description) + " (os error " + std::to_string(code) + ")"};
}

}  // namespace kestal
