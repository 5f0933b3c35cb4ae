#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "ground/application_event.h"

namespace kestal::test {

// Given to a copy of the test program, this makes it run the sign-in screen copy worker as the
// app would, from the folder the copy lies in, and print the outcome it was posted.
inline constexpr const wchar_t* signin_copy_worker_flag = L"--signin-copy-worker";

// Runs the worker, waits for its one event and prints it; the exit code says whether an
// outcome was printed.
int run_signin_copy_worker();

// An outcome as two lines: its kind ("updated", "cancelled", "failed"), then its message.
std::string outcome_text(const SigninCopyOutcome& outcome);
std::optional<SigninCopyOutcome> outcome_from_text(std::string_view text);

}  // namespace kestal::test
