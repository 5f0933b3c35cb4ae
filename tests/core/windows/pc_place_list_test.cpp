/*
 * Checks the text list of window places, one line per PC: key, x, y, width, height and a 0 or 1
 * for maximized. Parsing skips bad lines instead of rejecting the text, and putting refuses a key
 * that parsing would not accept, so a written list can be read back. The order carries meaning:
 * the newest entry is in front, and the limit of 32 cuts at the back.
 */
#include "windows/pc_place_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestal {
namespace {

std::vector<std::string> keys(const std::vector<PcPlace>& places) {
  std::vector<std::string> result;
  for (const PcPlace& entry : places) result.push_back(entry.key);
  return result;
}

// A line is dropped for a key that is empty, longer than 128 characters or holds a comma, for a
// flag other than 0 or 1, or for missing numbers. The lines around it are still read.
TEST(PcPlaces, ParsesLinesSkippingTheOnesThatCannotBeRead) {
  const struct {
    std::string text;
    std::vector<std::string> keys;
  } cases[] = {
      {"a 1 2 1200 820 0\nb 3 4 1200 820 1\n", {"a", "b"}},
      {"a 1 2 1200 820 0\r\nb 3 4 1200 820 1", {"a", "b"}},  // CRLF, and a last line without a line end
      {"a 1 2 1200 820 0\rb 3 4 1200 820 1\n", {}},           // a lone carriage return ends no line
      {"a 1 2 1200 820 0\na 9 9 1200 820 0\n", {"a"}},        // the first line of a key wins
      {"a,b 1 2 1200 820 0\n" + std::string(129, 'k') + " 1 2 1200 820 0\nok 1 2 1200 820 0\n", {"ok"}},
      {"nospace\n\n 1 2 1200 820 0\nc 1 2 1200 820 9\nd 1 2 1200 820 0\n", {"d"}},
      {"a 1 2 1200 820 0\nb 3 4 12", {"a"}},  // cut short by a crash of some older writer
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys(parse_pc_places(c.text)), c.keys) << c.text;
}

// Only accepted lines count towards the limit: the bad first line takes no slot, so pc0 to pc31
// all fit.
TEST(PcPlaces, KeepsTheFirst32AcceptedLines) {
  std::string text = "bad line\n";
  for (int i = 0; i < 40; ++i) text += "pc" + std::to_string(i) + " 0 0 1200 820 0\n";
  const auto places = parse_pc_places(text);
  ASSERT_EQ(places.size(), 32u);
  EXPECT_EQ(places.front().key, "pc0");
  EXPECT_EQ(places.back().key, "pc31");
}

TEST(PcPlaces, FormatsOneLinePerEntryAndReadsBack) {
  // The width 1280.4 is written as 1280, so a fraction does not survive a round trip.
  const std::vector<PcPlace> places{{"7", {-1920, 10, 1280.4, 800, true}}, {"x=y", {0, 0, 400, 480, false}}};
  const std::string text = format_pc_places(places);
  EXPECT_EQ(text, "7 -1920 10 1280 800 1\nx=y 0 0 400 480 0\n");
  EXPECT_EQ(keys(parse_pc_places(text)), (std::vector<std::string>{"7", "x=y"}));
}

TEST(PcPlaces, PuttingMovesTheKeyToTheFrontAndDropsTheOldest) {
  std::vector<PcPlace> places;
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(put_pc_place(places, "pc" + std::to_string(i), {i, i, 1200, 820, false}));
  EXPECT_EQ(places.front().key, "pc31");
  EXPECT_EQ(places.back().key, "pc0");

  // The old pc5 entry goes before the new one is put in front, so the size stays at 32 and pc0 is
  // still there to be dropped by pc32 below.
  ASSERT_TRUE(put_pc_place(places, "pc5", {55, 55, 1200, 820, false}));
  EXPECT_EQ(places.size(), 32u);
  EXPECT_EQ(places.front(), (PcPlace{"pc5", {55, 55, 1200, 820, false}}));
  EXPECT_EQ(std::count_if(places.begin(), places.end(), [](const PcPlace& e) { return e.key == "pc5"; }), 1);

  ASSERT_TRUE(put_pc_place(places, "pc32", {0, 0, 1200, 820, false}));
  EXPECT_EQ(places.size(), 32u);
  EXPECT_EQ(places.front().key, "pc32");
  EXPECT_EQ(find_pc_place(places, "pc0"), nullptr);
  EXPECT_NE(find_pc_place(places, "pc1"), nullptr);
}

TEST(PcPlaces, AKeyThatCouldNotBeReadBackIsNeverWritten) {
  std::vector<PcPlace> places{{"a", {1, 1, 1200, 820, false}}};
  // A space would end the key early, as it separates the key from the numbers.
  for (const std::string& key : std::vector<std::string>{"a b", "a,b", std::string(129, 'k'), ""}) {
    EXPECT_FALSE(put_pc_place(places, key, {0, 0, 1200, 820, false})) << key;
  }
  EXPECT_EQ(keys(places), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace kestal
