/*
 * Encodes an IconImage as a PNG. The rows are first filtered, so that each byte becomes its
 * difference from a prediction, then deflate replaces repeated byte runs with references back and
 * writes the result through BitWriter. png_file wraps that stream in a zlib header and checksum
 * and places it between the IHDR and IEND chunks. The whole file is built in memory.
 */
#include "look/png_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace kestal {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Deflate writes its bits from the least significant end of each byte.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int k = 0; k < count; ++k) put((value >> k) & 1);
  }
  // Huffman codes go most significant bit first.
  void code(std::uint32_t value, int length) {
    for (int k = length - 1; k >= 0; --k) put((value >> k) & 1);
  }
  // Pads the last partial byte with zero bits. The buffer is moved out, so the writer is finished
  // after this.
  Bytes finish() {
    if (used_ > 0) out_.push_back(current_);
    return std::move(out_);
  }

 private:
  void put(std::uint32_t bit) {
    current_ = static_cast<std::uint8_t>(current_ | (bit << used_));
    if (++used_ == 8) {
      out_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  Bytes out_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

// The fixed code's four ranges: literal 65 becomes 0x71 in 8 bits, and the end-of-block symbol 256
// becomes seven zero bits.
void literal_or_length(BitWriter& out, unsigned symbol) {
  if (symbol < 144) out.code(0x30 + symbol, 8);
  else if (symbol < 256) out.code(0x190 + symbol - 144, 9);
  else if (symbol < 280) out.code(symbol - 256, 7);
  else out.code(0xc0 + symbol - 280, 8);
}

constexpr std::array<unsigned, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<unsigned, 30> distance_base = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                    33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> distance_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Sends the largest base not above the value, then the remainder as extra bits. Length 20 uses
// base 19, so symbol 269 and remainder 1 in 2 bits; distance 100 uses base 97, so code 13 and
// remainder 3 in 5 bits. Length must be at least 3 and distance at least 1, or the searches run
// off the front of the tables.
void match(BitWriter& out, unsigned length, unsigned distance) {
  // Searching from the end gives length 258 its own symbol without extra bits, rather than base
  // 227 plus 31.
  std::size_t l = length_base.size() - 1;
  while (length_base[l] > length) --l;
  literal_or_length(out, static_cast<unsigned>(257 + l));
  out.bits(length - length_base[l], length_extra[l]);
  std::size_t d = distance_base.size() - 1;
  while (distance_base[d] > distance) --d;
  out.code(static_cast<std::uint32_t>(d), 5);
  out.bits(distance - distance_base[d], distance_extra[d]);
}

// One final block with the fixed codes; matches found through hash chains over a 32 KiB window.
Bytes deflate(const Bytes& data) {
  constexpr std::size_t window = 32768, min_match = 3, max_match = 258, max_chain = 64;
  constexpr std::size_t hash_size = 1 << 15;
  constexpr std::ptrdiff_t none = -1;
  // head holds the newest position for each hash, and previous links each position to the next
  // older one with the same hash.
  std::vector<std::ptrdiff_t> head(hash_size, none), previous(data.size(), none);
  const auto hash = [&](std::size_t at) {
    // Reads three bytes, so the caller must check that they exist.
    return ((data[at] << 10) ^ (data[at + 1] << 5) ^ data[at + 2]) & (hash_size - 1);
  };
  const auto insert = [&](std::size_t at) {
    if (at + min_match > data.size()) return;
    const auto h = hash(at);
    previous[at] = head[h];
    head[h] = static_cast<std::ptrdiff_t>(at);
  };

  BitWriter out;
  out.bits(1, 1);  // the final block
  out.bits(1, 2);  // fixed Huffman codes
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t best_length = 0, best_distance = 0;
    if (at + min_match <= data.size()) {
      const std::size_t limit = std::min(max_match, data.size() - at);
      std::ptrdiff_t candidate = head[hash(at)];
      for (std::size_t chain = 0; candidate != none && chain < max_chain; ++chain) {
        const auto from = static_cast<std::size_t>(candidate);
        // Chains run from newest to oldest, so once one candidate is too far back the rest are
        // too.
        if (at - from > window) break;
        // The hash only suggests a candidate, so the bytes are compared from the start. The match
        // may run past the current position: a run of one repeated byte is matched at distance 1,
        // because a decoder copies byte by byte.
        std::size_t length = 0;
        while (length < limit && data[from + length] == data[at + length]) ++length;
        // Among equal lengths the first found, which is the nearest, stays.
        if (length > best_length) {
          best_length = length;
          best_distance = at - from;
          if (length == limit) break;
        }
        candidate = previous[from];
      }
    }
    if (best_length >= min_match) {
      match(out, static_cast<unsigned>(best_length), static_cast<unsigned>(best_distance));
      // Positions inside the match are entered too, so that later matches can begin there.
      for (std::size_t k = 0; k < best_length; ++k) insert(at + k);
      at += best_length;
    } else {
      literal_or_length(out, data[at]);
      insert(at);
      ++at;
    }
  }
  literal_or_length(out, 256);  // end of block
  return out.finish();
}

void put32_big(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// b adds up the already updated a, which makes the sum depend on byte order. A single byte 1 gives
// a = 2 and b = 2, so 0x00020002.
std::uint32_t adler32(const Bytes& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffff;
  for (std::size_t k = 0; k < size; ++k) {
    crc ^= data[k];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// The length counts the data alone, while the CRC covers the type and the data but not the length.
void chunk(Bytes& out, std::string_view type, const Bytes& data) {
  put32_big(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put32_big(out, crc32(out.data() + start, out.size() - start));
}

// Picks the neighbour closest to left + up - up_left, with ties going to left, then up. For 10, 20
// and 12 the estimate is 18, and up wins with a difference of 2.
std::uint8_t paeth(int left, int up, int up_left) {
  const int p = left + up - up_left;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - up_left);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  return static_cast<std::uint8_t>(pb <= pc ? up : up_left);
}

// Each row gets the filter whose output has the smallest sum of magnitudes, the usual guess at
// what compresses best.
Bytes filtered_rows(const IconImage& image) {
  const std::size_t stride = static_cast<std::size_t>(image.size) * 4;
  Bytes out;
  // Stands in for the row above the first one, which counts as zeros.
  Bytes zero_row(stride, 0);
  std::array<Bytes, 5> candidates;
  for (std::size_t row = 0; row < static_cast<std::size_t>(image.size); ++row) {
    const std::uint8_t* line = &image.rgba[row * stride];
    const std::uint8_t* above = row > 0 ? &image.rgba[(row - 1) * stride] : zero_row.data();
    std::size_t best = 0;
    long best_sum = -1;
    for (std::size_t filter = 0; filter < candidates.size(); ++filter) {
      Bytes& c = candidates[filter];
      c.assign(stride, 0);
      long sum = 0;
      for (std::size_t k = 0; k < stride; ++k) {
        // The byte four back is the same channel of the pixel to the left. Predictions use the
        // original bytes, not filtered ones.
        const int left = k >= 4 ? line[k - 4] : 0, up = above[k], up_left = k >= 4 ? above[k - 4] : 0;
        int predicted = 0;
        switch (filter) {
          case 1: predicted = left; break;
          case 2: predicted = up; break;
          case 3: predicted = (left + up) / 2; break;
          case 4: predicted = paeth(left, up, up_left); break;
          default: break;
        }
        // The difference wraps modulo 256, which a decoder undoes by adding: 3 - 5 is stored as
        // 254 and counts as magnitude 2 below.
        c[k] = static_cast<std::uint8_t>(line[k] - predicted);
        sum += c[k] < 128 ? c[k] : 256 - c[k];
      }
      // A negative best_sum means no filter has been tried yet; on a tie the lower filter number
      // stays.
      if (best_sum < 0 || sum < best_sum) {
        best_sum = sum;
        best = filter;
      }
    }
    // Each row is preceded by its filter number, which the decoder needs to reverse it.
    out.push_back(static_cast<std::uint8_t>(best));
    out.insert(out.end(), candidates[best].begin(), candidates[best].end());
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> png_file(const IconImage& image) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put32_big(header, static_cast<std::uint32_t>(image.size));
  put32_big(header, static_cast<std::uint32_t>(image.size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, standard filters, not interlaced
  chunk(out, "IHDR", header);

  const Bytes raw = filtered_rows(image);
  Bytes stream = {0x78, 0x01};  // zlib: deflate with a 32 KiB window, no preset dictionary
  const Bytes compressed = deflate(raw);
  stream.insert(stream.end(), compressed.begin(), compressed.end());
  // The checksum is taken over the filtered rows before compression, as zlib requires.
  put32_big(stream, adler32(raw));
  chunk(out, "IDAT", stream);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace kestal
