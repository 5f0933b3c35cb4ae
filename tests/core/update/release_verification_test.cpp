/*
 * Checks the decision whether a downloaded release may be installed. verify_release gets the app's
 * constants, the sums text, the signature line and perhaps the version file, and returns either
 * the setup's hash with the release's version or an error with a message for the user. The
 * accepting table shows how much variation is allowed; the refusing table changes one part of a
 * good release at a time and expects the exact message. The helpers above the tests build the
 * altered keys and signatures.
 */
#include "update/release_verification.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "core/update/fixtures/release_fixtures.h"
#include "update/sodium_ready.h"

namespace kestal {
namespace {

namespace fixtures = test::release_fixtures;

// The hash that the accepted sums list for the setup; verify_release must hand back this same
// text.
const std::string setup_hash = "020897b74acb04972509c5313b50d17c85d1915c86a45cb3c143d7bb39707618";
// The answer when a signature, or a file covered by the sums, doesn't match.
const std::string not_signed = "This update isn't signed by Kestal, so it wasn't installed.";
// The answer when the app's own key can't be used, whatever the site has sent.
const std::string no_key = "This copy of Kestal can't check updates itself. Download Kestal from kestal.example.";

// The defaults describe an app at 0.1.45 with the right key, one patch behind the 0.1.46 fixtures,
// so a case names just what it changes.
UpdateConstants constants(std::string app_version = "0.1.45", std::string key = std::string(fixtures::update_key_txt)) {
  return UpdateConstants{"https://download.kestal.example", std::move(app_version), std::move(key), "kestal-sums-v1 ",
                         "kestal.example"};
}

std::string with_stray_bit(std::string text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // A signature file ends in a line break after its padding, so both are skipped to reach the last
  // character that carries bits.
  const std::size_t last = text.find_last_not_of("=\n");
  // The unused low bits of that character are zero in a canonical text, so the next character in
  // the alphabet differs in the lowest of them and the decoded bytes stay the same.
  text[last] = alphabet[alphabet.find(text[last]) + 1];
  return text;
}

// Changes the first occurrence only. A text without `from` is reported, since a case that altered
// nothing would prove nothing; replace then throws because npos lies outside the text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// A signature file whose S half has the group order L added: [S + L]B is still [S]B, so only
// the rule that S is below L tells it apart from the signer's own.
std::string with_order_added_to_s(std::string_view file) {
  // The line is a version, one space and 88 characters of base64. The version part is kept as it
  // stands, so that S is the only thing that differs.
  const std::size_t space = file.find(' ');
  unsigned char signature[64];
  size_t length = 0;
  const std::string b64(file.substr(space + 1, 88));
  EXPECT_EQ(sodium_base642bin(signature, sizeof signature, b64.data(), b64.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  // The group order L, lowest byte first, in the same byte order as S.
  static const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                          0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  unsigned char s[32], s_plus_l[32];
  // Keeps the signer's S, because the addition below writes its result over it.
  std::copy(signature + 32, signature + 64, s);
  unsigned carry = 0;
  // Adds byte by byte from the lowest, passing the carry upwards: 0xff + 0xed is 0x1ec, so 0xec
  // stays and 1 moves on. S and L are both below 2^253, so the sum fits in 32 bytes and no carry
  // is left at the end.
  for (int i = 0; i < 32; ++i) {
    const unsigned sum = signature[32 + i] + order[i] + carry;
    signature[32 + i] = static_cast<unsigned char>(sum);
    carry = sum >> 8;
  }
  std::copy(signature + 32, signature + 64, s_plus_l);
  unsigned char sb[32], s_plus_l_b[32];
  // The noclamp form is needed because clamping would change bits of both scalars, and the two
  // products could then differ.
  EXPECT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb, s), 0);
  EXPECT_EQ(crypto_scalarmult_ed25519_base_noclamp(s_plus_l_b, s_plus_l), 0);
  EXPECT_EQ(std::string(sb, sb + 32), std::string(s_plus_l_b, s_plus_l_b + 32)) << "[S + L]B must equal [S]B";
  // 64 bytes become 88 characters, and one more is for the terminating zero.
  char encoded[89];
  sodium_bin2base64(encoded, sizeof encoded, signature, sizeof signature, sodium_base64_VARIANT_ORIGINAL);
  return std::string(file.substr(0, space + 1)) + encoded + "\n";
}

TEST(ReleaseVerification, AcceptsWhatTheSignerSigned) {
  const std::string version_file(fixtures::version_windows_txt);
  // The version in the result comes from the version file when the sums list one, and otherwise
  // from the signature line. So a signature made for 0.1.45 can still lead to 0.1.46, while a
  // version file saying 9.9.9 has no effect if the sums don't mention it.
  const struct {
    std::string what;
    UpdateConstants constants;
    std::string sums, signature;
    std::optional<std::string> version_file;
    VerifiedRelease expected;
  } cases[] = {
      {"whole release",
       constants(),
       std::string(fixtures::sums_full_txt),
       std::string(fixtures::full_0_1_46_sig),
       version_file,
       {setup_hash, {0, 1, 46, {}}}},
      {"version field with a v, signed so",
       constants(),
       std::string(fixtures::sums_full_txt),
       std::string(fixtures::full_v0_1_46_sig),
       version_file,
       {setup_hash, {0, 1, 46, {}}}},
      {"white space around key, line and signature",
       constants("0.1.45", "\n " + constants().update_key + "\t\n"),
       std::string(fixtures::sums_full_txt),
       "\r\n 0.1.46   " + std::string(fixtures::full_0_1_46_sig.substr(7, 88)) + " \r\n",
       version_file,
       {setup_hash, {0, 1, 46, {}}}},
      {"signed as this app's version, the version file is newer",
       constants(),
       std::string(fixtures::sums_full_txt),
       std::string(fixtures::full_0_1_45_sig),
       version_file,
       {setup_hash, {0, 1, 46, {}}}},
      {"no version file listed, none fetched",
       constants("0.1.44"),
       std::string(fixtures::sums_setup_only_txt),
       std::string(fixtures::setup_only_0_1_45_sig),
       std::nullopt,
       {setup_hash, {0, 1, 45, {}}}},
      {"no version file listed, a stray one is ignored",
       constants("0.1.44"),
       std::string(fixtures::sums_setup_only_txt),
       std::string(fixtures::setup_only_0_1_45_sig),
       "9.9.9\n",
       {setup_hash, {0, 1, 45, {}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verify_release(c.constants, c.sums, c.signature, c.version_file),
              UpdateResult<VerifiedRelease>{c.expected})
        << c.what;
  }
}

TEST(ReleaseVerification, RefusesEveryTamperedOrUnusablePart) {
  // with_order_added_to_s calls libsodium directly while the table is being built, so the library
  // must be ready before that.
  ASSERT_TRUE(sodium_ready());
  const std::string key(fixtures::update_key_txt);
  const std::string sums(fixtures::sums_full_txt);
  const std::string signature(fixtures::full_0_1_46_sig);
  const std::string version_file(fixtures::version_windows_txt);
  // The signature covers the sums, the tag and the version field as it is spelled: writing v0.1.46
  // for 0.1.46 breaks it although both name the same version. White space around the line is
  // allowed, but a line break between version and signature is not. Versions are compared by
  // value, and messages print them without a leading v. A signed version equal to the app's is no
  // error by itself; it becomes "You have the newest" when no newer version file is listed.
  const struct {
    std::string what;
    UpdateConstants constants;
    std::string sums, signature;
    std::optional<std::string> version_file;
    std::string message;
  } cases[] = {
      {"empty key", constants("0.1.45", " \n"), sums, signature, version_file, no_key},
      {"key without padding", constants("0.1.45", key.substr(0, 43)), sums, signature, version_file, no_key},
      {"key with a stray bit", constants("0.1.45", with_stray_bit(key)), sums, signature, version_file, no_key},
      {"key not a point", constants("0.1.45", std::string(fixtures::not_a_point_key_txt)), sums, signature,
       version_file, no_key},
      {"key of small order", constants("0.1.45", std::string(fixtures::small_order_key_txt)), sums, signature,
       version_file, no_key},
      {"sums with one byte added", constants(), sums + "\n", signature, version_file, not_signed},
      {"sums with one byte changed", constants(), replaced(sums, "*version", " version"), signature, version_file,
       not_signed},
      {"signed by another key", constants(), sums, std::string(fixtures::full_0_1_46_other_key_sig), version_file,
       not_signed},
      {"signature on a second line", constants(), sums, replaced(signature, " ", "\n"), version_file, not_signed},
      {"no signature", constants(), sums, "0.1.46\n", version_file, not_signed},
      {"signature without padding", constants(), sums, replaced(signature, "==", ""), version_file, not_signed},
      {"signature with a stray bit", constants(), sums, with_stray_bit(signature), version_file, not_signed},
      {"S not below the group order", constants(), sums, with_order_added_to_s(signature), version_file, not_signed},
      {"version field not a version", constants(), sums, replaced(signature, "0.1.46 ", "0.1 "), version_file,
       not_signed},
      {"version field written otherwise than signed", constants(), sums, replaced(signature, "0.1.46", "v0.1.46"),
       version_file, not_signed},
      {"signed version changed", constants(), sums, replaced(signature, "0.1.46", "0.1.47"), version_file, not_signed},
      {"another sums tag",
       [] {
         auto c = constants();
         c.sums_tag = "kestal-sums-v2 ";
         return c;
       }(),
       sums, signature, version_file, not_signed},
      {"no version of this app", constants("0.1"), sums, signature, version_file,
       "This copy of Kestal has no version to compare."},
      {"signed version older than this app", constants(), sums, std::string(fixtures::full_0_1_44_sig), version_file,
       "The download site offers 0.1.44, older than this Kestal (0.1.45). Nothing was installed."},
      {"this app newer still", constants("v1.0.0-rc.1"), sums, signature, version_file,
       "The download site offers 0.1.46, older than this Kestal (1.0.0-rc.1). Nothing was installed."},
      {"signed as this app, nothing newer listed", constants(), std::string(fixtures::sums_setup_only_txt),
       std::string(fixtures::setup_only_0_1_45_sig), version_file, "You have the newest Kestal (0.1.45)."},
      {"version file listed, not fetched", constants(), sums, signature, std::nullopt,
       "The download site is missing part of the update. Try again later."},
      {"version file listed, wrong hash", constants(), sums, signature, "0.1.47\n", not_signed},
      {"version file listed, one byte added", constants(), sums, signature, version_file + "\n", not_signed},
      {"version file names this app's version", constants("0.1.46"), sums, signature, version_file,
       "You have the newest Kestal (0.1.46)."},
      {"setup missing from the sums", constants(), std::string(fixtures::sums_no_setup_txt),
       std::string(fixtures::no_setup_0_1_46_sig), std::nullopt,
       "The download site has no Windows setup in this release."},
      {"setup listed with a malformed hash", constants(), std::string(fixtures::sums_short_setup_hash_txt),
       std::string(fixtures::short_setup_hash_0_1_46_sig), std::nullopt,
       "The download site has no Windows setup in this release."},
  };
  // The whole result is compared, so a refusal for the wrong reason fails as well.
  for (const auto& c : cases) {
    EXPECT_EQ(verify_release(c.constants, c.sums, c.signature, c.version_file),
              UpdateResult<VerifiedRelease>{UpdateError{c.message}})
        << c.what;
  }
}

}  // namespace
}  // namespace kestal
