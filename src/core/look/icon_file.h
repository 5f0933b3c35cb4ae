#pragma once
#include <cstdint>
#include <vector>

namespace kestal {

struct IconImage {
  int size = 0;                     // width and height in pixels, 1 to 256
  std::vector<std::uint8_t> rgba;   // size x size pixels, rows from the top
};

// An .ico file holding each image as a 32-bit bitmap with its (empty) transparency mask, except
// the 256-pixel one, which is a PNG: as a bitmap it would be most of the program's resources.
std::vector<std::uint8_t> ico_file(const std::vector<IconImage>& images);

}  // namespace kestal
