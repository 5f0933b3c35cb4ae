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
  }
}

}  // namespace
}  // namespace kestal
