/*
 * A colour is written as upper-case hex with its alpha byte first and leading zeros kept, so {1,
 * 2, 3, 0}, with alpha last, becomes 00010203.
 */
#include "web/default_background.h"

#include <gtest/gtest.h>

namespace kestal {
namespace {

TEST(DefaultBackground, IsAlphaRedGreenBlueInEightHexDigits) {
  EXPECT_EQ(default_background_variable, "WEBVIEW2_DEFAULT_BACKGROUND_COLOR");
  const struct {
    Rgba colour;
    const char* value;
  } cases[] = {
      {colour::dark_ground, "FF0B1220"},
      {colour::light_ground, "FFFFFFFF"},
      {{1, 2, 3, 0}, "00010203"},
      {{0xab, 0xcd, 0xef, 0x80}, "80ABCDEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(default_background_value(c.colour), c.value);
}

}  // namespace
}  // namespace kestal
