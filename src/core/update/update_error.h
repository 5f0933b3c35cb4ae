#pragma once
#include <string>
#include <variant>

namespace kestal {

// A failed update step, with a message ready for the user (or for the app log).
struct UpdateError {
  std::string message;

  bool operator==(const UpdateError&) const = default;
};

// The value of an update step, or the reason it failed.
template <class T>
using UpdateResult = std::variant<T, UpdateError>;

}  // namespace kestal
