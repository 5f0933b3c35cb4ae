#pragma once
#include <cstdint>
#include <vector>

#include "look/icon_file.h"

namespace kestal {

// A PNG file of the image: 8-bit RGBA, not interlaced, compressed with our own small deflate
// (LZ77 with the fixed Huffman codes), which is plenty for drawn artwork.
std::vector<std::uint8_t> png_file(const IconImage& image);

}  // namespace kestal
