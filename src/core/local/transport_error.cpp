#include "local/transport_error.h"

namespace kestal {

TransportError connect_timed_out() { return {TransportError::Kind::timed_out, "connection timed out"}; }

TransportError not_an_http_response() { return {TransportError::Kind::invalid_data, "not an HTTP response"}; }

TransportError os_error(TransportError::Kind kind, std::string_view description, unsigned long code) {
  return {kind, std::string(description) + " (os error " + std::to_string(code) + ")"};
}

}  // namespace kestal
