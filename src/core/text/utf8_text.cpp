/*
 * Checks UTF-8 and converts between UTF-8 and UTF-16, putting U+FFFD in place of malformed input
 * instead of failing. The UTF-8 readers share one decoder step, which measures the sequence at an
 * offset and, when it is malformed, says how many bytes to skip. The validity check stops at the
 * first malformed sequence, while the two lossy conversions walk to the end and handle good and
 * bad stretches through callbacks. The way back from UTF-16 pairs surrogates itself and encodes
 * each code point.
 */
#include "text/utf8_text.h"

#include <cstddef>
#include <cstdint>

namespace kestal {
namespace {

// How many bytes of a well-formed sequence start at `at`; 0 when none does. `prefix` receives the
// length of the longest start of a well-formed sequence, which is what one U+FFFD replaces.
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& prefix) {
  // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
  // miss the range tests.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  // At least one byte is always consumed, so a caller that skips `prefix` bytes moves forward even
  // on a stray continuation byte.
  prefix = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Continuation bytes, 0xC0 and 0xC1 (which could only start overlong forms) and everything
    // from 0xF5 up cannot start a sequence.
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return 0;
    const std::uint8_t next = byte(at + i);
    const bool fits = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    if (!fits) return 0;
    // Grows only after a byte fits: for E2 82 41 it ends at 2, so E2 82 becomes one U+FFFD and 41
    // is read afresh as "A".
    prefix = i + 1;
  }
  return length;
}

// Encodes without checking, so the caller must not pass a surrogate or a value above U+10FFFF.
void append_utf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t prefix = 0;
    const std::size_t length = sequence_length(bytes, at, prefix);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

namespace {

// Calls sequence(at, length) for each well-formed sequence and invalid() once for each stretch
// that one U+FFFD replaces.
template <class Sequence, class Invalid>
void each_sequence(std::string_view bytes, Sequence sequence, Invalid invalid) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t prefix = 0;
    const std::size_t length = sequence_length(bytes, at, prefix);
    if (length == 0) {
      invalid();
      at += prefix;
    } else {
      sequence(at, length);
      at += length;
    }
  }
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  each_sequence(
      bytes, [&](std::size_t at, std::size_t length) { text.append(bytes.substr(at, length)); },
      [&] { text += "\xEF\xBF\xBD"; });
  return text;
}

std::u16string utf16_from_utf8(std::string_view bytes) {
  std::u16string units;
  // Enough for the whole result: no sequence yields more units than it has bytes, and four bytes
  // yield two.
  units.reserve(bytes.size());
  each_sequence(
      bytes,
      [&](std::size_t at, std::size_t length) {
        const auto byte = [&](std::size_t i) {
          return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i]));
        };
        std::uint32_t code = byte(0);
        // The masks drop the length and continuation marks: E2 82 AC gives 0x2000 | 0x80 | 0x2C,
        // which is U+20AC.
        if (length == 2) code = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        if (length == 3) code = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        if (length == 4) {
          code = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        }
        // Above U+FFFF the code is split into two surrogates: U+1F600 leaves 0xF600, giving D83D
        // and DE00.
        if (code >= 0x10000) {
          units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
          units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
          units += static_cast<char16_t>(code);
        }
      },
      [&] { units += u'\uFFFD'; });
  return units;
}

std::string utf8_from_utf16(std::u16string_view units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // The low surrogate was used up with the high one; without this step it would be seen again
      // as a lone one.
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(text, 0xFFFD);
    } else {
      append_utf8(text, unit);
    }
  }
  return text;
}

}  // namespace kestal
