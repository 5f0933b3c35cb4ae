#pragma once
#include <string_view>

namespace kestal::win {

// Writes text for whoever started this GUI program: to standard output when it is redirected
// or piped, else to the console of the caller when it has one. Nothing when neither exists.
void write_to_caller(std::string_view utf8);

}  // namespace kestal::win
