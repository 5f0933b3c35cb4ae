#include "windows/full_screen_return.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace kestal {

void PrintTo(const OuterRect& r, std::ostream* out) {
  *out << '(' << r.left << ',' << r.top << ")-(" << r.right << ',' << r.bottom << ')';
}

namespace {

TEST(FullScreenReturn, BackWhereItWasWhileThatFitsElseCentredOnTheMonitorItFilled) {
  const FrameBorder at_100{7, 0, 7, 7};
  const FrameBorder at_150{11, 0, 11, 11};
  const MonitorRect primary{0, 0, 1920, 1080, at_100};
  const MonitorRect second{1920, -200, 2560, 1440, at_150};
  const MonitorRect small{0, 0, 1024, 768};
  const std::vector<MonitorRect> both{primary, second};
  const std::vector<MonitorRect> primary_only{primary};
  const struct {
    const char* what;
    OuterRect before;
    MonitorRect now;
    const std::vector<MonitorRect>* monitors;
    OuterRect back;
  } cases[] = {
      {"where it was", {100, 80, 1100, 780}, primary, &both, {100, 80, 1100, 780}},
      {"snapped left, its outer frame left of the monitor", {-7, 0, 967, 1047}, primary, &both, {-7, 0, 967, 1047}},
      {"on the second monitor, which is still there", {2400, 0, 3400, 900}, second, &both, {2400, 0, 3400, 900}},
      {"on the second monitor, which went while it was full screen", {2400, 0, 3400, 900}, primary, &primary_only,
       {460, 93, 1460, 993}},
      {"larger than the monitor it comes back to", {2000, -150, 4400, 1200}, primary, &primary_only,
       {-7, 0, 1927, 1087}},
      {"on a monitor without invisible borders", {3000, 0, 3800, 600}, small, &primary_only, {112, 84, 912, 684}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(full_screen_return(c.before, c.now, *c.monitors), c.back) << c.what;
  }
}

}  // namespace
}  // namespace kestal
