/*
 * Checks how the command line selects a run mode, by passing argument lists to choose_run_mode and
 * comparing mode and background flag together, and checks the exact text of the version line.
 */
#include "loop/run_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestal {
namespace {

using Mode = RunChoice::Mode;

struct Case {
  std::vector<std::string> args;  // after the program path
  RunChoice expected;
};

// "--version" beats "--smoke-test", which beats "--background", whatever their order. The
// background flag is reported with Normal mode and stays false in the others. Matching is exact,
// and unknown arguments are skipped without hiding a valid one beside them.
TEST(RunMode, ArgumentPrecedence) {
  const Case cases[] = {
      {{}, {Mode::Normal, false}},
      {{"--background"}, {Mode::Normal, true}},
      {{"--version"}, {Mode::PrintVersion, false}},
      {{"--background", "--version"}, {Mode::PrintVersion, false}},
      {{"--version", "--background"}, {Mode::PrintVersion, false}},
      {{"--smoke-test"}, {Mode::SmokeTest, false}},
      {{"--smoke-test", "--version"}, {Mode::PrintVersion, false}},
      {{"--background", "--smoke-test"}, {Mode::SmokeTest, false}},
      {{"--VERSION"}, {Mode::Normal, false}},
      {{"--version=1"}, {Mode::Normal, false}},
      {{"-version"}, {Mode::Normal, false}},
      {{" --version"}, {Mode::Normal, false}},
      {{"--Background"}, {Mode::Normal, false}},
      {{"--background=yes"}, {Mode::Normal, false}},
      {{"extra", "--background", "more"}, {Mode::Normal, true}},
      {{"--smoke-test=1"}, {Mode::Normal, false}},
  };
  for (const auto& c : cases) {
    // The first element is skipped as the program path, so without it the first real argument
    // would be lost.
    std::vector<std::string> args{"C:\\Program Files\\Kestal\\kestal-app.exe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    // Brackets make stray spaces visible in a failure message, as in "[ --version]".
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(choose_run_mode(args), c.expected) << shown;
  }
}

TEST(RunMode, ProgramPathIsNotAnArgument) {
  const std::vector<std::string> args{"--version"};
  EXPECT_EQ(choose_run_mode(args), (RunChoice{Mode::Normal, false}));
  // An empty list has no program path to skip and must still give the normal mode.
  EXPECT_EQ(choose_run_mode({}), (RunChoice{Mode::Normal, false}));
}

TEST(RunMode, VersionLine) { EXPECT_EQ(version_line("0.1.45"), "kestal-app 0.1.45\n"); }

}  // namespace
}  // namespace kestal
