#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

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
    // UTF-16 carries the same text, with the same replacements, there and back.
    EXPECT_EQ(utf8_from_utf16(utf16_from_utf8(c.bytes)), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Text, Utf16UnitsAndLoneSurrogates) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"C\xC3\xA9line", u"C\u00E9line"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},        // a pair for what lies above U+FFFF
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
    EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8) << testing::PrintToString(c.utf8);
  }
  // A surrogate without its partner is no character; it becomes U+FFFD.
  EXPECT_EQ(utf8_from_utf16(u"a\xD83D"), "a" + fffd);
  EXPECT_EQ(utf8_from_utf16(u"\xDE00" "b"), fffd + "b");
  EXPECT_EQ(utf8_from_utf16(u"\xD83D\xD83D\xDE00"), fffd + "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace kestal
