#pragma once
#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestal {

// A broken invariant: a fault in this program, never a failure of the outside world.
class InternalError : public std::logic_error {
 public:
  InternalError(std::string_view what, std::source_location where);
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] void fail_invariant(std::string_view what, std::source_location where = std::source_location::current());

inline void check_invariant(bool holds, std::string_view what,
                            std::source_location where = std::source_location::current()) {
  if (!holds) fail_invariant(what, where);
}

// The description of the error that ends a thread: its text, and for an internal error the
// place in the source where it was found.
std::string describe_error(std::exception_ptr error);

// The app log line the last-chance hook writes.
std::string panic_line(std::string_view description);

}  // namespace kestal
