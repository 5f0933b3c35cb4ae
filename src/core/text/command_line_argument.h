#pragma once
#include <string>
#include <string_view>

namespace kestal {

// One argument as the Windows command-line rules (CommandLineToArgvW, the C runtime) read it
// back: quoted when it holds a space, a tab or a quote, or is empty, with backslashes doubled
// where they precede a quote.
std::string quote_argument(std::string_view argument);

// The same, always in quotes: a path read back whole whatever it holds, a trailing backslash
// ("E:\") included.
std::string always_quoted_argument(std::string_view argument);

}  // namespace kestal
