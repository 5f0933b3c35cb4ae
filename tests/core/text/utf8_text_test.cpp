#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestal {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8Text, LossyDecodingReplacesEachInvalidSequenceOnce) {
  struct Case {
    std::string bytes;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", "", true},
      {"plain", "plain", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"a\xFF" "b", "a" + fffd + "b", false},
      {"\xE2\x82", fffd, false},                          // a cut-off sequence is one replacement
      {"\xE2\x82" "a", fffd + "a", false},
      {"\xC0\xAF", fffd + fffd, false},                   // overlong forms are never sequences
      {"\xE0\x80\x80", fffd + fffd + fffd, false},
      {"\xED\xA0\x80", fffd + fffd + fffd, false},        // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false},  // above U+10FFFF
      {"\xF0\x9F\x98", fffd, false},
      {"\x80\x80", fffd + fffd, false},
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
      {"\xE2\x82\xE2\x82\xAC", fffd + "\xE2\x82\xAC", false},  // cut short by another sequence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Text, TrimsUnicodeWhiteSpaceButNotAByteOrderMark) {
  EXPECT_EQ(trim_unicode_space(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(trim_unicode_space("\xE3\x80\x80\xC2\xA0x\xE2\x80\xA9\xC2\x85"), "x");
  EXPECT_EQ(trim_unicode_space("\xEF\xBB\xBFx "), "\xEF\xBB\xBFx");
  EXPECT_EQ(trim_unicode_space("  "), "");
  // A lone lead byte before a space is not part of it.
  EXPECT_EQ(trim_unicode_space("x\xE2 "), "x\xE2");
}

TEST(Utf8Text, SplitsAtRunsOfUnicodeWhiteSpace) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_unicode_space("  1 \t200\r\nOK "), (Pieces{"1", "200", "OK"}));
  EXPECT_EQ(split_unicode_space("a\xE2\x80\x83" "b"), (Pieces{"a", "b"}));
  EXPECT_EQ(split_unicode_space("\xC3\xA9\xC2\xA0\xC3\xA9"), (Pieces{"\xC3\xA9", "\xC3\xA9"}));
  EXPECT_EQ(split_unicode_space(" \n "), Pieces{});
}

}  // namespace
}  // namespace kestal
