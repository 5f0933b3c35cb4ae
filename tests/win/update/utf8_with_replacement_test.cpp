#include "update/utf8_with_replacement.h"

#include <gtest/gtest.h>

namespace kestal::win {
namespace {

TEST(Utf8WithReplacement, KeepsWellFormedTextAndReplacesEachBrokenSequenceOnce) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"B\xc3\xbcro \xe2\x80\x94 \xf0\x9f\x93\xb1 \xf4\x8f\xbf\xbf",
       "B\xc3\xbcro \xe2\x80\x94 \xf0\x9f\x93\xb1 \xf4\x8f\xbf\xbf"},
      {"a\xff!", "a" + r + "!"},
      {"\x80\xbf", r + r},                           // lone continuation bytes
      {"\xc0\xaf", r + r},                           // overlong "/"
      {"\xe0\x80\xaf", r + r + r},                   // overlong in three bytes
      {"\xed\xa0\x80", r + r + r},                   // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},           // above U+10FFFF
      {"\xe2\x82z", r + "z"},                        // cut short before another character
      {"\xf0\x9f\x93", r},                           // cut short by the end
      {"\xe2\x82\xe2\x82\xac", r + "\xe2\x82\xac"},  // cut short by another sequence
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_with_replacement(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace kestal::win
