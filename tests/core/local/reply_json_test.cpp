#include "local/reply_json.h"

#include <gtest/gtest.h>

#include <string>

namespace kestal {
namespace {

TEST(ReplyMembers, ReadsTopLevelStringsAndBooleansOnly) {
  struct Case {
    std::string body;
    bool readable;
    std::optional<std::string> text;  // member "a" as a string
    std::optional<bool> flag;         // member "a" as a boolean
  };
  const Case cases[] = {
      {R"({"a":"x"})", true, "x", std::nullopt},
      {" \r\n\t{\"a\" : true} \n", true, std::nullopt, true},
      {R"({"a":""})", true, "", std::nullopt},
      {R"({"a":"\u00e9\"\\\n"})", true, "\xC3\xA9\"\\\n", std::nullopt},
      {R"({"a":1})", true, std::nullopt, std::nullopt},
      {R"({"a":null})", true, std::nullopt, std::nullopt},
      {R"({"a":["x"]})", true, std::nullopt, std::nullopt},
      {R"({"a":{"a":"x"}})", true, std::nullopt, std::nullopt},
      {R"({"b":{"a":"x"}})", true, std::nullopt, std::nullopt},
      {R"({"a":"x","a":false})", true, std::nullopt, false},
      {R"([{"a":"x"}])", true, std::nullopt, std::nullopt},
      {R"(["a","x"])", true, std::nullopt, std::nullopt},
      {R"("a")", true, std::nullopt, std::nullopt},
      {"true", true, std::nullopt, std::nullopt},
      {"", false, std::nullopt, std::nullopt},
      {"   ", false, std::nullopt, std::nullopt},
      {R"({"a":"x")", false, std::nullopt, std::nullopt},
      {R"({"a":"x"} {})", false, std::nullopt, std::nullopt},
      {R"({"a":"x"}x)", false, std::nullopt, std::nullopt},
      {R"({"a":"x",})", false, std::nullopt, std::nullopt},
      {R"({'a':'x'})", false, std::nullopt, std::nullopt},
      {R"({"a":"x"} // note)", false, std::nullopt, std::nullopt},
      {R"({"a":"\ud800"})", false, std::nullopt, std::nullopt},
      {R"({"a":"x","b":1e999})", false, std::nullopt, std::nullopt},
      {"{\"a\":\"\xEF\xBF\xBD\"}", true, "\xEF\xBF\xBD", std::nullopt},
      {"<html>500</html>", false, std::nullopt, std::nullopt},
      {"\xEF\xBB\xBF{\"a\":\"x\"}", false, std::nullopt, std::nullopt},
      {" \xEF\xBB\xBF{\"a\":\"x\"}", false, std::nullopt, std::nullopt},
      {"{\"a\":\"x\"}\xEF\xBB\xBF", false, std::nullopt, std::nullopt},
      {"{\"a\":\"\xEF\xBB\xBFx\"}", true, "\xEF\xBB\xBFx", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto members = read_reply_members(c.body);
    ASSERT_EQ(members.has_value(), c.readable) << c.body;
    if (!members) continue;
    EXPECT_EQ(members->string("a"), c.text) << c.body;
    EXPECT_EQ(members->boolean("a"), c.flag) << c.body;
  }
}

// A parser or a value that recursed per level would overflow the stack long before this depth.
TEST(ReplyMembers, DeepNestingIsReadWithoutRecursion) {
  constexpr std::size_t depth = 300'000;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');

  const auto members = read_reply_members(R"({"deep":)" + nested + R"(,"a":"x"})");
  ASSERT_TRUE(members) << "a complete value of any depth is readable";
  EXPECT_EQ(members->string("a"), "x");
  EXPECT_EQ(members->string("deep"), std::nullopt);

  EXPECT_TRUE(read_reply_members(nested));
  EXPECT_FALSE(read_reply_members(std::string(depth, '['))) << "truncated";
  std::string objects;
  for (std::size_t i = 0; i < depth; ++i) objects += R"({"a":)";
  EXPECT_FALSE(read_reply_members(objects + "1")) << "truncated";
}

}  // namespace
}  // namespace kestal
