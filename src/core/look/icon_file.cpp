/*
 * Assembles an .ico file in memory: a 6-byte header, a 16-byte directory entry per image, then the
 * image data in the same order. Images are encoded first, by bitmap_of or png_file, because the
 * directory has to state each one's length and offset.
 */
#include "look/icon_file.h"

#include <cstddef>

#include "look/png_file.h"

namespace kestal {
namespace {

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// The mask has one bit per pixel and each row is padded to a multiple of 4 bytes: 16 pixels take 4
// bytes, 48 pixels take 8.
std::size_t mask_row_bytes(int size) { return static_cast<std::size_t>((size + 31) / 32) * 4; }

std::vector<std::uint8_t> bitmap_of(const IconImage& image) {
  const auto n = static_cast<std::size_t>(image.size);
  std::vector<std::uint8_t> out;
  put32(out, 40);                                   // header size
  put32(out, static_cast<std::uint32_t>(n));        // width
  put32(out, static_cast<std::uint32_t>(2 * n));    // height of colour and mask together
  put16(out, 1);                                    // planes
  put16(out, 32);                                   // bits per pixel
  put32(out, 0);                                    // no compression
  // Colour bytes plus mask bytes; for size 16 that is 1024 + 64 = 1088.
  put32(out, static_cast<std::uint32_t>(n * n * 4 + mask_row_bytes(image.size) * n));
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  // Bitmaps run bottom-up and store blue, green, red, alpha.
  for (std::size_t row = n; row-- > 0;) {
    for (std::size_t col = 0; col < n; ++col) {
      const std::uint8_t* p = &image.rgba[(row * n + col) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  // Zero mask bits hide nothing, which leaves transparency to the alpha bytes.
  out.insert(out.end(), mask_row_bytes(image.size) * n, 0);
  return out;
}

}  // namespace

std::vector<std::uint8_t> ico_file(const std::vector<IconImage>& images) {
  std::vector<std::vector<std::uint8_t>> bitmaps;
  for (const auto& image : images) bitmaps.push_back(image.size >= 256 ? png_file(image) : bitmap_of(image));

  std::vector<std::uint8_t> out;
  put16(out, 0);  // reserved
  put16(out, 1);  // icon
  put16(out, static_cast<unsigned>(images.size()));
  // Image data starts right after the directory: with two images, at 6 + 32 = 38. Each entry then
  // moves the offset on by its own length.
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t k = 0; k < images.size(); ++k) {
    const int size = images[k].size;
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));  // 0 means 256
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(bitmaps[k].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(bitmaps[k].size());
  }
  // This order must match the directory's, or the offsets point at the wrong image.
  for (const auto& bitmap : bitmaps) out.insert(out.end(), bitmap.begin(), bitmap.end());
  return out;
}

}  // namespace kestal
