#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace kestal {

// Why a loopback exchange gave no reply. Callers tell a refused connection (nothing listens)
// from the rest; the message goes into texts shown to the user.
struct TransportError {
  enum class Kind { connection_refused, timed_out, invalid_data, too_large, system };
  Kind kind = Kind::system;
  std::string message;

  bool operator==(const TransportError&) const = default;
};

// A connection attempt that ran out of time.
TransportError connect_timed_out();

// A reply that is not HTTP.
TransportError not_an_http_response();

// The most bytes a reply may have: whatever listens on the port must not make the app hold
// any amount of memory.
inline constexpr std::size_t reply_limit = std::size_t{4} << 20;

// A peer that sent more than reply_limit bytes.
TransportError reply_too_large();

// A reply that had not ended when the exchange's time was up.
TransportError reply_timed_out(std::chrono::seconds timeout);

// A failure the operating system reported: its own description followed by " (os error {code})".
TransportError os_error(TransportError::Kind kind, std::string_view description, unsigned long code);

// A value or the transport error that prevented it.
template <typename T>
class Transported {
 public:
  Transported(T value) : outcome_(std::move(value)) {}
  Transported(TransportError error) : outcome_(std::move(error)) {}

  bool ok() const { return outcome_.index() == 0; }
  T& value() { return std::get<0>(outcome_); }
  const T& value() const { return std::get<0>(outcome_); }
  const TransportError& error() const { return std::get<1>(outcome_); }

 private:
  std::variant<T, TransportError> outcome_;
};

}  // namespace kestal
