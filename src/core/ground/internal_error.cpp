#include "ground/internal_error.h"

#include <string>

namespace kestal {

InternalError::InternalError(std::string_view what, std::source_location where)
    : std::logic_error(std::string(what)), where_(where) {}

void fail_invariant(std::string_view what, std::source_location where) { throw InternalError(what, where); }

std::string describe_error(std::exception_ptr error) {
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const InternalError& e) {
    return std::string(e.what()) + " at " + e.where().file_name() + ":" + std::to_string(e.where().line());
  } catch (const std::exception& e) {
    return std::string("uncaught exception: ") + e.what();
  } catch (...) {
    return "uncaught exception of an unknown type";
  }
}

std::string panic_line(std::string_view description) { return "panic: " + std::string(description); }

}  // namespace kestal
