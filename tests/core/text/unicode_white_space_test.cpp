#include "text/unicode_white_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestal {
namespace {

using Pieces = std::vector<std::string_view>;

struct Case {
  std::string text;
  std::string both_ends;   // trim_unicode_white_space
  std::string start_only;  // trim_leading_unicode_white_space
  Pieces pieces;           // split_unicode_white_space
};

void expect_case(const Case& c) {
  const auto shown = testing::PrintToString(c.text);
  EXPECT_EQ(trim_unicode_white_space(c.text), c.both_ends) << shown;
  EXPECT_EQ(trim_leading_unicode_white_space(c.text), c.start_only) << shown;
  EXPECT_EQ(split_unicode_white_space(c.text), c.pieces) << shown;
}

TEST(UnicodeWhiteSpace, TrimsAndSplitsWholeCharactersOnly) {
  const Case cases[] = {
      {"", "", "", {}},
      {"  ", "", "", {}},
      {" \n ", "", "", {}},
      {"x", "x", "x", {"x"}},
      {" \t\r\n x y \v\f", "x y", "x y \v\f", {"x", "y"}},
      {"  1 \t200\r\nOK ", "1 \t200\r\nOK", "1 \t200\r\nOK ", {"1", "200", "OK"}},
      // U+3000, U+00A0 before and U+2029, U+0085 after
      {"\xE3\x80\x80\xC2\xA0x\xE2\x80\xA9\xC2\x85", "x", "x\xE2\x80\xA9\xC2\x85", {"x"}},
      {"a\xE2\x80\x83" "b", "a\xE2\x80\x83" "b", "a\xE2\x80\x83" "b", {"a", "b"}},  // U+2003
      {"\xC3\xA9\xC2\xA0\xC3\xA9", "\xC3\xA9\xC2\xA0\xC3\xA9", "\xC3\xA9\xC2\xA0\xC3\xA9",
       {"\xC3\xA9", "\xC3\xA9"}},
      // A byte-order mark is not white space.
      {"\xEF\xBB\xBFx ", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx ", {"\xEF\xBB\xBFx"}},
      {std::string("\0x\0", 3), std::string("\0x\0", 3), std::string("\0x\0", 3), {std::string_view("\0x\0", 3)}},
      // A lone lead byte next to a space is not part of it, and stops a trim from that side.
      {"x\xE2 ", "x\xE2", "x\xE2 ", {"x\xE2"}},
      {"\xE2 x", "\xE2 x", "\xE2 x", {"\xE2", "x"}},
      {"a\xC2 b", "a\xC2 b", "a\xC2 b", {"a\xC2", "b"}},
      {"x\xF0\xE2\x80\x80", "x\xF0", "x\xF0\xE2\x80\x80", {"x\xF0"}},
      // Latin-1 bytes of NEL and no-break space without their lead byte are not white space.
      {"\x85x\xA0", "\x85x\xA0", "\x85x\xA0", {"\x85x\xA0"}},
      {"x \x85", "x \x85", "x \x85", {"x", "\x85"}},
      // Cut-off and overlong forms of white space are not white space.
      {" \xE2\x80", "\xE2\x80", "\xE2\x80", {"\xE2\x80"}},
      {"\xE2\x80 ", "\xE2\x80", "\xE2\x80 ", {"\xE2\x80"}},
      {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0", {"\xC0\xA0x\xC0\xA0"}},
      {"\xE0\x80\xA0x", "\xE0\x80\xA0x", "\xE0\x80\xA0x", {"\xE0\x80\xA0x"}},
      {"\xF0\x80\x80\xA0x", "\xF0\x80\x80\xA0x", "\xF0\x80\x80\xA0x", {"\xF0\x80\x80\xA0x"}},
      // A four-byte character keeps its continuation bytes.
      {" \xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80 ", {"\xF0\x9F\x98\x80"}},
  };
  for (const auto& c : cases) expect_case(c);
}

// Every White_Space character and the code points on either side of each run of them.
TEST(UnicodeWhiteSpace, KnowsEachWhiteSpaceCharacterAndItsNeighbours) {
  struct Character {
    char32_t code_point;
    std::string utf8;
    bool white;
  };
  const Character characters[] = {
      {0x08, "\x08", false},          {0x09, "\t", true},
      {0x0A, "\n", true},             {0x0B, "\v", true},
      {0x0C, "\f", true},             {0x0D, "\r", true},
      {0x0E, "\x0E", false},          {0x1C, "\x1C", false},
      {0x1F, "\x1F", false},          {0x20, " ", true},
      {0x21, "!", false},             {0x84, "\xC2\x84", false},
      {0x85, "\xC2\x85", true},       {0x86, "\xC2\x86", false},
      {0x9F, "\xC2\x9F", false},      {0xA0, "\xC2\xA0", true},
      {0xA1, "\xC2\xA1", false},      {0x167F, "\xE1\x99\xBF", false},
      {0x1680, "\xE1\x9A\x80", true}, {0x1681, "\xE1\x9A\x81", false},
      {0x180E, "\xE1\xA0\x8E", false},  // Mongolian vowel separator, no longer white space
      {0x1FFF, "\xE1\xBF\xBF", false}, {0x2000, "\xE2\x80\x80", true},
      {0x2001, "\xE2\x80\x81", true}, {0x2002, "\xE2\x80\x82", true},
      {0x2003, "\xE2\x80\x83", true}, {0x2004, "\xE2\x80\x84", true},
      {0x2005, "\xE2\x80\x85", true}, {0x2006, "\xE2\x80\x86", true},
      {0x2007, "\xE2\x80\x87", true}, {0x2008, "\xE2\x80\x88", true},
      {0x2009, "\xE2\x80\x89", true}, {0x200A, "\xE2\x80\x8A", true},
      {0x200B, "\xE2\x80\x8B", false},  // zero width space
      {0x2027, "\xE2\x80\xA7", false}, {0x2028, "\xE2\x80\xA8", true},
      {0x2029, "\xE2\x80\xA9", true}, {0x202A, "\xE2\x80\xAA", false},
      {0x202E, "\xE2\x80\xAE", false}, {0x202F, "\xE2\x80\xAF", true},
      {0x2030, "\xE2\x80\xB0", false}, {0x205E, "\xE2\x81\x9E", false},
      {0x205F, "\xE2\x81\x9F", true}, {0x2060, "\xE2\x81\xA0", false},
      {0x2FFF, "\xE2\xBF\xBF", false}, {0x3000, "\xE3\x80\x80", true},
      {0x3001, "\xE3\x80\x81", false}, {0xFEFF, "\xEF\xBB\xBF", false},
  };
  for (const auto& ch : characters) {
    const auto& s = ch.utf8;
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(ch.code_point));
    EXPECT_EQ(is_unicode_white_space(ch.code_point), ch.white);
    const std::string text = s + "x" + s + "y" + s;
    if (ch.white) {
      expect_case({text, "x" + s + "y", "x" + s + "y" + s, {"x", "y"}});
      const auto found = find_unicode_white_space("ab" + text);
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->position, 2u);
      EXPECT_EQ(found->length, s.size());
    } else {
      expect_case({text, text, text, {text}});
      EXPECT_FALSE(find_unicode_white_space(text).has_value());
    }
  }
}

}  // namespace
}  // namespace kestal
