#include "text/command_line_argument.h"

#include <gtest/gtest.h>

#include "core/text/command_line_split.h"

namespace kestal {
namespace {

// What each quoting gives is read back, by Windows' rules, as the one argument it was made from.
TEST(CommandLineArgument, ReadsBackWholeByTheWindowsRules) {
  const char* arguments[] = {
      R"(E:\)",
      R"(C:\Program Files\Kestal)",
      R"(C:\Program Files\Kestal\)",
      R"(C:\Kestal\\)",
      R"(C:\Kestal)",
      R"(\\server\share\)",
      "",
      " ",
      R"(a "b")",
      R"(a\"b)",
      R"(a\\"b c)",
      "Zo\xc3\xab\tand tab",
  };
  for (const char* argument : arguments) {
    for (const auto& quoted : {quote_argument(argument), always_quoted_argument(argument)}) {
      EXPECT_EQ(test::split_command_line("program.exe " + quoted + " next"),
                (std::vector<std::string>{"program.exe", argument, "next"}))
          << quoted;
    }
  }
}

TEST(CommandLineArgument, AlwaysQuotedDoublesTheBackslashesBeforeTheClosingQuote) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(E:\)", R"("E:\\")"},
      {R"(C:\Kestal)", R"("C:\Kestal")"},
      {R"(C:\dir with space\)", R"("C:\dir with space\\")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(always_quoted_argument(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kestal
