/*
 * Errors are thrown and caught on the spot, then turned into the text that describes them, with a
 * source location for a failed invariant and without one for other exceptions.
 */
#include "ground/internal_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestal {
namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture. The result is null if
// nothing was thrown.
std::exception_ptr caught(void (*thrower)()) {
  try {
    thrower();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(InternalError, DescriptionCarriesTheSourceLocation) {
  // The check must stay on the very next line, or the expected number is wrong.
  const int line = __LINE__ + 1;
  auto error = caught([] { check_invariant(false, "the tray was built twice"); });
  const std::string text = describe_error(error);
  EXPECT_EQ(text.rfind("the tray was built twice at ", 0), 0u) << text;
  EXPECT_NE(text.find("internal_error_test.cpp:" + std::to_string(line)), std::string::npos) << text;
}

TEST(InternalError, OtherErrorsAreDescribedByTheirText) {
  EXPECT_EQ(describe_error(caught([] { throw std::runtime_error("thread start failed"); })),
            "uncaught exception: thread start failed");
  EXPECT_EQ(describe_error(caught([] { throw 42; })), "uncaught exception of an unknown type");
  EXPECT_EQ(describe_error(nullptr), "unknown error");
}

TEST(InternalError, HoldingInvariantsPassQuietly) { EXPECT_NO_THROW(check_invariant(true, "fine")); }

TEST(InternalError, PanicLine) { EXPECT_EQ(panic_line("x at a.cpp:3"), "panic: x at a.cpp:3"); }

}  // namespace
}  // namespace kestal
