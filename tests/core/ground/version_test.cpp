/*
 * Version text is parsed, printed and compared, with tables of accepted and refused forms around
 * each limit. Parsing yields three 64-bit numbers and an optional label, or nothing at all; build
 * metadata is checked for length and then dropped. The ordering tests and the sameness tests
 * belong together, because two versions can differ while neither is newer.
 */
#include "ground/version.h"

#include <gtest/gtest.h>

#include <string>

namespace kestal {
namespace {

Version v(std::uint64_t major, std::uint64_t minor, std::uint64_t patch, std::optional<std::string> pre = {}) {
  return Version{major, minor, patch, std::move(pre)};
}

TEST(Version, ParsesAcceptedForms) {
  // White space around the text and a single leading v of either case are dropped, and so are
  // leading zeros. The label starts at the first "-" or "~" and ends at "+", so "1.2.3-a+b-c" has
  // the label "a". The largest number here is the top of the 64-bit range.
  const struct {
    std::string text;
    Version expected;
  } cases[] = {
      {"1.2.3", v(1, 2, 3)},
      {"v1.2.3", v(1, 2, 3)},
      {"V1.2.3", v(1, 2, 3)},
      {" 1.2.3-rc.1+build.7\r", v(1, 2, 3, "rc.1")},
      {"1.2.3~beta", v(1, 2, 3, "beta")},
      {"1.2.3-a+b-c", v(1, 2, 3, "a")},
      {"1.2.3+", v(1, 2, 3)},
      {"1.2.3-rc-1.X9", v(1, 2, 3, "rc-1.X9")},
      {"01.002.0003", v(1, 2, 3)},
      {"18446744073709551615.0.18446744073709551615", v(18446744073709551615u, 0, 18446744073709551615u)},
      {"\t\xc2\xa0"
       "0.1.46\xe3\x80\x80\n",
       v(0, 1, 46)},                                 // no-break and ideographic spaces
      {"\xe2\x80\xa8v0.1.46\xc2\x85", v(0, 1, 46)},  // line separator, next line
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << c.text;
}

TEST(Version, RefusesEverythingElse) {
  // One past the 64-bit range is refused, not wrapped to zero. Spaces are accepted only at the
  // ends, not after the v or inside, and a separator for a label needs a label after it.
  const std::string refused[] = {
      "",
      "   ",
      "v",
      "1.2",
      "1.2.3.4",
      "1.2.3.",
      ".1.2.3",
      "1..3",
      "1.2.x",
      "1.2.3-",
      "1.2.3~",
      "1.2.3-rc_1",
      "1.2.3-rc 1",
      "1.2.3-r\xc3\xa9",
      "1.2.3~a~b",
      "+1.2.3",
      "vv1.2.3",
      "v 1.2.3",
      "-1.2.3",
      "1. 2.3",
      "1.2.-3",
      "18446744073709551616.0.0",
      "\xef\xbb\xbf"
      "1.2.3",             // a byte-order mark is not white space
      "\xef\xbc\x91.2.3",  // a full-width digit
      "1.2.3\xe2\x80",
      "\xe2",
      "\xc2",
      "\x80"
      "1.2.3",  // broken UTF-8 at either end
  };
  for (const auto& text : refused) EXPECT_EQ(parse_version(text), std::nullopt) << text;
}

TEST(Version, AllowsSixtyFourBytesAfterTheV) {
  // Six characters and 58 more make exactly 64 bytes. The v and the outer spaces are not counted,
  // but one more byte of the version itself is too much.
  const std::string longest = "1.2.3-" + std::string(58, 'a');
  ASSERT_EQ(longest.size(), 64u);
  EXPECT_TRUE(parse_version(longest));
  EXPECT_TRUE(parse_version("v" + longest));
  EXPECT_TRUE(parse_version("  " + longest + "  "));
  EXPECT_FALSE(parse_version(longest + "a"));
  // The length counts before build metadata is cut off.
  EXPECT_FALSE(parse_version("1.2.3+" + std::string(59, 'b')));
}

TEST(Version, TextForm) {
  EXPECT_EQ(version_text(v(0, 1, 45)), "0.1.45");
  EXPECT_EQ(version_text(v(18446744073709551615u, 0, 7, "rc.1")), "18446744073709551615.0.7-rc.1");
  // The label is always printed after "-", whichever separator was read, so the text can differ
  // from the input.
  EXPECT_EQ(version_text(*parse_version("v1.2.3~beta+9")), "1.2.3-beta");
  EXPECT_EQ(version_text(*parse_version("01.02.03")), "1.2.3");
}

TEST(Version, FromFileReadsOnlyTheFirstLine) {
  // An empty or malformed first line gives nothing, even when a good version stands on the second.
  // Text after the version on the same line also spoils it.
  const struct {
    std::string text;
    std::optional<Version> expected;
  } cases[] = {
      {"0.1.46\n", v(0, 1, 46)},
      {"v0.1.46\r\nnotes about 9.9.9\n", v(0, 1, 46)},
      {"0.1.46", v(0, 1, 46)},
      {"0.1.46\r", v(0, 1, 46)},
      {"", std::nullopt},
      {"\n0.1.46\n", std::nullopt},
      {"1.2\n1.2.3\n", std::nullopt},
      {"0.1.46 0.1.47\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(version_from_file(c.text), c.expected) << c.text;
}

TEST(Version, Ordering) {
  const struct {
    Version a, b;
    // Both directions are stated because both can be false: with equal numbers a release beats a
    // labelled version, but two labels are not ranked, so rc.2 is not newer than rc.1.
    bool a_newer, b_newer;
  } cases[] = {
      {v(0, 1, 46), v(0, 1, 45), true, false},
      {v(0, 2, 0), v(0, 1, 99), true, false},
      {v(1, 0, 0), v(0, 99, 99), true, false},
      {v(2, 0, 0), v(10, 0, 0), false, true},  // numbers, not text
      {v(1, 0, 0), v(1, 0, 0, "rc.9"), true, false},
      {v(1, 0, 1, "rc.1"), v(1, 0, 0), true, false},
      {v(1, 0, 0, "rc.2"), v(1, 0, 0, "rc.1"), false, false},
      {v(1, 0, 0, "rc.1"), v(1, 0, 0, "rc.1"), false, false},
      {v(1, 0, 0), v(1, 0, 0), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer(c.a, c.b), c.a_newer) << version_text(c.a) << " vs " << version_text(c.b);
    EXPECT_EQ(is_newer(c.b, c.a), c.b_newer) << version_text(c.b) << " vs " << version_text(c.a);
  }
}

TEST(Version, SameVersionNeedsEqualLabels) {
  EXPECT_TRUE(is_same_version(v(1, 0, 0), v(1, 0, 0)));
  // The separator and the build metadata play no part in sameness.
  EXPECT_TRUE(is_same_version(v(1, 0, 0, "rc.1"), *parse_version("1.0.0~rc.1+x")));
  EXPECT_FALSE(is_same_version(v(1, 0, 0, "rc.1"), v(1, 0, 0, "rc.2")));
  // Labels are compared with their letter case.
  EXPECT_FALSE(is_same_version(v(1, 0, 0, "rc.1"), v(1, 0, 0, "RC.1")));
  EXPECT_FALSE(is_same_version(v(1, 0, 0), v(1, 0, 0, "rc.1")));
  EXPECT_FALSE(is_same_version(v(1, 0, 0), v(1, 0, 1)));
}

}  // namespace
}  // namespace kestal
