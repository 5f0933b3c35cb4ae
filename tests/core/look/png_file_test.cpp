// Our PNG writer against zlib's decoder: every image must come back pixel for pixel.
#include "look/png_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>

#include "look/standby_icon.h"

namespace kestal {
namespace {

// Reads four bytes with the highest first, as PNG stores its numbers: 0, 0, 1, 0 gives 256. The
// top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 does not fit
// an int.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 12 the estimate is 18, the distances are 8, 2 and 6, and the result is 20.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Decodes an 8-bit RGBA PNG of one IDAT chunk, checking each chunk's CRC with zlib; the pixels
// or a failure.
testing::AssertionResult decode(const std::vector<std::uint8_t>& png, int size, std::vector<std::uint8_t>& pixels) {
  const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || !std::equal(signature.begin(), signature.end(), png.begin()))
    return testing::AssertionFailure() << "no PNG signature";
  std::vector<std::string> types;
  std::vector<std::uint8_t> idat;
  for (std::size_t at = 8; at < png.size();) {
    // A chunk has 12 bytes besides its data: four each for length, type and CRC. The 13-byte IHDR
    // thus moves the position from 8 to 33.
    if (at + 12 > png.size()) return testing::AssertionFailure() << "chunk cut short";
    const std::uint32_t length = be32(png, at);
    if (at + 12 + length > png.size()) return testing::AssertionFailure() << "chunk cut short";
    const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    // The CRC covers the type and the data but not the length field in front of them.
    const uLong crc = ::crc32(0L, png.data() + at + 4, 4 + length);
    if (crc != be32(png, at + 8 + length)) return testing::AssertionFailure() << type << " CRC wrong";
    const auto* data = png.data() + at + 8;
    if (type == "IHDR") {
      const std::vector<std::uint8_t> header(data, data + length);
      // After width and height come bit depth 8, colour type 6 for RGBA, and zeros for
      // compression, filter method and no interlacing.
      if (length != 13 || be32(header, 0) != static_cast<std::uint32_t>(size) ||
          be32(header, 4) != static_cast<std::uint32_t>(size) ||
          !std::equal(header.begin() + 8, header.end(), std::vector<std::uint8_t>{8, 6, 0, 0, 0}.begin()))
        return testing::AssertionFailure() << "IHDR wrong";
    }
    // Assigning rather than appending is enough, because the check of the chunk order below
    // accepts exactly one IDAT.
    if (type == "IDAT") idat.assign(data, data + length);
    types.push_back(type);
    at += 12 + length;
  }
  if (types != std::vector<std::string>{"IHDR", "IDAT", "IEND"}) return testing::AssertionFailure() << "chunk order";

  const std::size_t stride = static_cast<std::size_t>(size) * 4;
  // Each row carries one filter byte before its pixels, so a 256-pixel image inflates to 256 *
  // 1025 = 262,400 bytes.
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(size) * (stride + 1));
  uLongf raw_size = raw.size();
  // uncompress checks the zlib header and the Adler-32 as well.
  if (::uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK || raw_size != raw.size())
    return testing::AssertionFailure() << "the compressed stream does not inflate to the rows";

  pixels.assign(static_cast<std::size_t>(size) * stride, 0);
  for (std::size_t row = 0; row < static_cast<std::size_t>(size); ++row) {
    const std::uint8_t filter = raw[row * (stride + 1)];
    if (filter > 4) return testing::AssertionFailure() << "filter " << int(filter);
    for (std::size_t k = 0; k < stride; ++k) {
      const int x = raw[row * (stride + 1) + 1 + k];
      // The neighbours are the same channel one pixel to the left, above, and above left, each 0
      // outside the image. They come from the decoded pixels, not the raw rows, so rows and bytes
      // must be decoded in order.
      const int a = k >= 4 ? pixels[row * stride + k - 4] : 0;
      const int b = row > 0 ? pixels[(row - 1) * stride + k] : 0;
      const int c = row > 0 && k >= 4 ? pixels[(row - 1) * stride + k - 4] : 0;
      const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
      // The sum wraps at 256 as the filters require: 250 plus a prediction of 10 gives 4.
      pixels[row * stride + k] = static_cast<std::uint8_t>(x + predicted);
    }
  }
  return testing::AssertionSuccess();
}

TEST(PngFile, ZlibDecodesEveryImageExactly) {
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  const auto image = [](int size, auto pixel) {
    IconImage out{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size * 4))};
    // The function receives the index of a byte, not of a pixel, so k % 4 is the channel. Results
    // are cut to eight bits: 259 becomes 3.
    for (std::size_t k = 0; k < out.rgba.size(); ++k) out.rgba[k] = static_cast<std::uint8_t>(pixel(k));
    return out;
  };
  // The images push the compressor in different directions. In the last one, rows of 800 bytes
  // repeat in bands of nine, so each 7,200-byte band is followed by one with all its values raised
  // by 37.
  const struct {
    std::string what;
    IconImage image;
  } cases[] = {
      {"the artwork at 256", {256, render_icon_artwork(256, 8)}},
      {"one pixel", image(1, [](std::size_t k) { return 40 * k + 3; })},
      {"one flat colour: matches of the longest length", image(256, [](std::size_t k) { return k % 4 == 3 ? 255 : 90; })},
      {"noise: nearly all literals", image(64, [&](std::size_t) { return random() & 0xff; })},
      {"stripes repeating far back", image(200, [](std::size_t k) { return (k / 4 / 200 / 9) * 37 + k % 4; })},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(decode(png_file(c.image), c.image.size, pixels)) << c.what;
    EXPECT_EQ(pixels, c.image.rgba) << c.what;
  }
}

TEST(PngFile, DrawnArtworkShrinks) {
  const IconImage art{256, render_icon_artwork(256, 8)};
  // The pixels take 256 * 256 * 4 = 262,144 bytes, so the file must stay below 32,768. A writer
  // that merely stored the rows would pass the decoding test but fail here.
  EXPECT_LT(png_file(art).size(), art.rgba.size() / 8);
}

}  // namespace
}  // namespace kestal
