/*
 * Checks that decode_canonical_base64 takes a text only in its one exact spelling and only for the
 * byte count the caller names. A real key and signature are decoded first, then damaged copies of
 * them must give nullopt, so a refusal comes from the damage and not from the fixture.
 */
#include "update/canonical_base64.h"

#include <gtest/gtest.h>

#include <string>

#include "core/update/fixtures/release_fixtures.h"

namespace kestal {
namespace {

namespace fixtures = test::release_fixtures;

const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The same text with the lowest unused bit of its last character set: it decodes to the same
// bytes in a lax decoder.
std::string with_stray_bit(std::string text) {
  // Padding carries no bits, so the character to alter is the last one before it.
  const std::size_t last = text.find_last_not_of('=');
  // In a canonical text the unused low bits are zero, so the character's index is even and adding
  // one sets just the lowest bit. A 32-byte key leaves 2 such bits in its 43rd character; a
  // 64-byte signature leaves 4 in its 86th.
  text[last] = alphabet[alphabet.find(text[last]) + 1];
  return text;
}

TEST(CanonicalBase64, AcceptsOnlyTheOneSpelling) {
  const std::string key(fixtures::update_key_txt);
  // Skips the 7 characters of "0.1.46 " and takes the 88 that encode 64 bytes.
  const std::string signature(fixtures::full_0_1_46_sig.substr(7, 88));
  ASSERT_TRUE(decode_canonical_base64(key, 32));
  ASSERT_TRUE(decode_canonical_base64(signature, 64));

  const struct {
    std::string what, text;
    std::size_t size;
  } refused[] = {
      {"key with a stray bit", with_stray_bit(key), 32},
      {"key without padding", key.substr(0, 43), 32},
      {"key with padding doubled", key + "=", 32},
      {"signature with a stray bit", with_stray_bit(signature), 64},
      {"signature with half its padding", signature.substr(0, 87), 64},
      {"signature without padding", signature.substr(0, 86), 64},
      {"URL-safe alphabet", "-_" + key.substr(2), 32},
      {"line break inside", key.substr(0, 20) + "\n" + key.substr(20), 32},
      {"white space around", " " + key, 32},
      {"another size", key, 31},
      {"another size", key, 33},
      {"padding inside", "====" + key.substr(4), 32},
      {"empty", "", 32},
  };
  for (const auto& c : refused) EXPECT_EQ(decode_canonical_base64(c.text, c.size), std::nullopt) << c.what;
}

TEST(CanonicalBase64, DecodesTheBytes) {
  // The text contains both '+' and '/', the two characters in which the standard and URL-safe
  // alphabets differ.
  const auto bytes = decode_canonical_base64("AQIDBP/+/fw=", 8);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<unsigned char>{1, 2, 3, 4, 0xff, 0xfe, 0xfd, 0xfc}));
}

}  // namespace
}  // namespace kestal
