#include "windows/window_place.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kestal {
namespace {

struct ParseCase {
  const char* text;
  std::optional<WindowPlace> place;
};

TEST(ParsePlace, ReadsFiveFieldsAndRefusesAnythingElse) {
  const ParseCase cases[] = {
      {"96 64 1200 820 0", WindowPlace{96, 64, 1200, 820, false}},
      {"96 64 300.7 200 1", WindowPlace{96, 64, 400, 480, true}},
      {"  -1920\t+64\r\n1200.5 8.2e2 1\n", WindowPlace{-1920, 64, 1200.5, 820, true}},
      {"1\u00a02\u20033000 2000 0", WindowPlace{1, 2, 3000, 2000, false}},
      {"-2147483648 2147483647 500 600 0", WindowPlace{std::numeric_limits<std::int32_t>::min(), 2147483647, 500, 600, false}},
      {"0 0 +1200 .5e3 0", WindowPlace{0, 0, 1200, 500, false}},
      {"0 0 -5000 -1 0", WindowPlace{0, 0, 400, 480, false}},
      {"96 64 1200 820 0 7", std::nullopt},
      {"96 64 1200 820", std::nullopt},
      {"96 64 1200 820 2", std::nullopt},
      {"96 64 1200 820 01", std::nullopt},
      {"96 64 inf 820 0", std::nullopt},
      {"96 64 1200 NaN 0", std::nullopt},
      {"96 64 1e400 820 0", std::nullopt},
      {"96,64,1200,820,0", std::nullopt},
      {"96, 64, 1200, 820, 0", std::nullopt},
      {"2147483648 64 1200 820 0", std::nullopt},
      {"-2147483649 64 1200 820 0", std::nullopt},
      {"++96 64 1200 820 0", std::nullopt},
      {"+ 64 1200 820 0", std::nullopt},
      {"9.5 64 1200 820 0", std::nullopt},
      {"0x10 64 1200 820 0", std::nullopt},
      {"96 64 1200px 820 0", std::nullopt},
      {"96 64 0x10 820 0", std::nullopt},
      {"96 64 1e 820 0", std::nullopt},
      {"96 64 1200 82", std::nullopt},  // a file cut short
      {"", std::nullopt},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(parse_place(c.text), c.place) << '"' << c.text << '"';
}

TEST(FormatPlace, RoundsSizesToWholePixelsHalvesAwayFromZero) {
  const double huge = 1e300;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    WindowPlace place;
    const char* text;
  } cases[] = {
      {{96, 64, 1200, 820, false}, "96 64 1200 820 0"},
      {{-1920, -8, 1200.4, 820.5, true}, "-1920 -8 1200 821 1"},
      {{0, 0, 1199.5, 2.5, false}, "0 0 1200 3 0"},
      {{0, 0, -0.5, -2.5, false}, "0 0 -1 -3 0"},
      {{0, 0, huge, nan, false}, "0 0 9223372036854775807 0 0"},
      {{std::numeric_limits<std::int32_t>::min(), 2147483647, 400, 480, false}, "-2147483648 2147483647 400 480 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_place(c.place), c.text);
}

TEST(FormatPlace, IsReadBackAsTheRoundedPlace) {
  const WindowPlace place{-1280, 200, 1433.6, 907.2, true};
  EXPECT_EQ(parse_place(format_place(place)), (WindowPlace{-1280, 200, 1434, 907, true}));
}

TEST(PlaceFits, NeedsTheCornerOnAMonitorWithRoomForTheTitleBar) {
  const std::vector<MonitorRect> single{{0, 0, 1920, 1080}};
  // A 4K monitor at 150 % to the left of a 1080p primary, top-aligned, and a portrait one above.
  const std::vector<MonitorRect> mixed{{0, 0, 1920, 1080}, {-3840, 0, 3840, 2160}, {0, -1920, 1080, 1920}};
  const struct {
    std::int32_t x, y;
    const std::vector<MonitorRect>* monitors;
    bool fits;
  } cases[] = {
      {1720, 0, &single, true},
      {1721, 0, &single, false},
      {1800, 100, &single, false},
      {0, 1040, &single, true},
      {0, 1041, &single, false},
      {-1, 0, &single, false},
      {0, -1, &single, false},
      {-3000, 1500, &single, false},
      {-3000, 1500, &mixed, true},
      {-3840, 2120, &mixed, true},
      {-3840, 2121, &mixed, false},
      {-201, 100, &mixed, true},
      {-199, 100, &mixed, false},  // on the left monitor but with its title bar's room running over
      {500, -1000, &mixed, true},
      {2000, -1000, &mixed, false},
      {2147483647, 2147483647, &mixed, false},
      {std::numeric_limits<std::int32_t>::min(), 0, &mixed, false},
  };
  for (const auto& c : cases) {
    const WindowPlace place{c.x, c.y, 1200, 820, false};
    EXPECT_EQ(place_fits(place, *c.monitors), c.fits) << c.x << ',' << c.y;
  }
  EXPECT_FALSE(place_fits(WindowPlace{0, 0, 1200, 820, false}, {}));
}

// Windows 10 and 11 draw the resize borders invisible: about 7 pixels left, right and below at
// 100 %, 11 at 150 %, none above. A window flush with a monitor's edge, or snapped to a half of
// it, has its outer corner that far outside the monitor.
TEST(PlaceFits, TheFrameAPersonSeesDecidesNotTheInvisibleBorder) {
  const FrameBorder at_100{7, 0, 7, 7};
  const FrameBorder at_150{11, 0, 11, 11};
  // A 1080p primary at 100 % and a 1440p monitor at 150 % to its right, 200 pixels higher.
  const std::vector<MonitorRect> desk{{0, 0, 1920, 1080, at_100}, {1920, -200, 2560, 1440, at_150}};
  // The same two under Wine, which draws no invisible borders.
  const std::vector<MonitorRect> bare{{0, 0, 1920, 1080}, {1920, -200, 2560, 1440}};
  const struct {
    const char* what;
    std::int32_t x, y;
    const std::vector<MonitorRect>* monitors;
    bool fits;
  } cases[] = {
      {"flush left on the primary", -7, 300, &desk, true},
      {"flush top on the primary", 300, 0, &desk, true},
      {"snapped left on the primary", -7, 0, &desk, true},
      {"snapped right on the primary", 960 - 7, 0, &desk, true},
      {"snapped to the top-left quarter", -7, 0, &desk, true},
      {"flush right on the primary, the title bar's room left", 1920 - 200 - 7, 0, &desk, true},
      {"one pixel more to the right", 1920 - 200 - 6, 0, &desk, false},
      {"its visible frame one pixel left of the primary", -8, 300, &desk, false},
      {"above the primary", 300, -1, &desk, false},
      {"flush left on the second, at its own scale", 1920 - 11, 100, &desk, true},
      {"snapped left on the second", 1920 - 11, -200, &desk, true},
      {"snapped right on the second", 1920 + 1280 - 11, -200, &desk, true},
      {"flush top on the second", 2500, -200, &desk, true},
      {"on the second with the primary's border", 1920 - 7, -200, &desk, true},
      {"its visible frame left of the second and off the primary's title-bar room", 1920 - 12, -200, &desk, false},
      {"flush bottom room on the second", 2500, 1240 - 40, &desk, true},
      {"one pixel too low on the second", 2500, 1240 - 39, &desk, false},
      {"without invisible borders, flush left", 0, 300, &bare, true},
      {"without invisible borders, the corner left of the monitor", -7, 300, &bare, false},
      {"without invisible borders, snapped left on the second", 1920 - 11, -200, &bare, false},
  };
  for (const auto& c : cases) {
    const WindowPlace place{c.x, c.y, 960, 1040, false};
    EXPECT_EQ(place_fits(place, *c.monitors), c.fits) << c.what << " at " << c.x << ',' << c.y;
  }
}

TEST(PlaceFits, AMonitorAtTheEdgeOfTheRangeDoesNotOverflow) {
  const std::vector<MonitorRect> far{{2147483000, 2147483000, 4294967295u, 4294967295u}};
  EXPECT_TRUE(place_fits(WindowPlace{2147483647, 2147483647, 400, 480, false}, far));
  // The corner moved in by a border beyond the 32-bit range is still far right of this monitor.
  const std::vector<MonitorRect> bordered{{2147483000, 0, 1000, 1000, {2147483647, 0, 0, 0}}};
  EXPECT_FALSE(place_fits(WindowPlace{2147483000, 0, 400, 480, false}, bordered));
}

TEST(RebuiltPlace, MaximizedComesBackMaximizedOnItsMonitorAndOthersWhereTheyWere) {
  // Two monitors side by side; the second one is scaled 1.5.
  const std::vector<MonitorRect> monitors{{0, 0, 1920, 1080}, {1920, -200, 2560, 1440}};
  const LogicalSize size{1200, 820};
  auto geometry = [](bool maximized, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double scale) {
    WindowGeometry g;
    g.maximized = maximized;
    g.outer_x = x;
    g.outer_y = y;
    g.inner_width = w;
    g.inner_height = h;
    g.scale_factor = scale;
    return g;
  };
  WindowGeometry minimized = geometry(false, -32000, -32000, 0, 0, 1);
  minimized.minimized = true;
  WindowGeometry full = geometry(false, 1920, -200, 2560, 1440, 1.5);
  full.full_screen = true;
  const struct {
    const char* what;
    WindowGeometry was;
    std::optional<WindowPlace> restored;
    std::optional<WindowPlace> expected;
  } cases[] = {
      {"maximized on the first, restoring to its stored place", geometry(true, -8, -8, 1920, 1040, 1),
       WindowPlace{96, 64, 900, 600, true}, WindowPlace{96, 64, 900, 600, true}},
      {"maximized on the second, stored place there", geometry(true, 1912, -208, 2560, 1380, 1.5),
       WindowPlace{2100, 0, 1000, 700, false}, WindowPlace{2100, 0, 1000, 700, true}},
      {"maximized on the second, stored place on the first", geometry(true, 1912, -208, 2560, 1380, 1.5),
       WindowPlace{96, 64, 900, 600, false}, WindowPlace{1920, -200, 1200, 820, true}},
      {"maximized, nothing stored", geometry(true, -8, -8, 1920, 1040, 1), std::nullopt,
       WindowPlace{0, 0, 1200, 820, true}},
      {"maximized on a monitor that is gone", geometry(true, 5000, 5000, 1920, 1040, 1), std::nullopt, std::nullopt},
      {"where it was, in logical pixels", geometry(false, 2000, 100, 1500, 1050, 1.5),
       WindowPlace{96, 64, 900, 600, false}, WindowPlace{2000, 100, 1000, 700, false}},
      {"where it was does not fit", geometry(false, 1800, 100, 1000, 700, 1), std::nullopt, std::nullopt},
      {"minimized", minimized, WindowPlace{96, 64, 900, 600, false}, std::nullopt},
      {"full screen", full, WindowPlace{96, 64, 900, 600, false}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rebuilt_place(c.was, c.restored, size, monitors), c.expected) << c.what;
  }
}

TEST(PlaceKey, AllowsLettersDigitsAndAFewMarks) {
  const struct {
    std::string key;
    bool allowed;
  } cases[] = {
      {"7", true},
      {"Ab-9+./:=_", true},
      {std::string(128, 'k'), true},
      {std::string(129, 'k'), false},
      {"", false},
      {"a b", false},
      {"a,b", false},
      {"a%41", false},
      {"\xc3\xa9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_place_key(c.key), c.allowed) << c.key;
}

}  // namespace
}  // namespace kestal
