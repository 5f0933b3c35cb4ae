/*
 * Checks how the hash for one file name is looked up in the text of a sums file. Each row builds a
 * small text around the same name and expects either the hash in lower case or nullopt.
 */
#include "update/sums_file.h"

#include <gtest/gtest.h>

#include <string>

namespace kestal {
namespace {

const std::string setup = "kestal-windows-x86_64-setup.exe";
const std::string hash = "020897b74acb04972509c5313b50d17c85d1915c86a45cb3c143d7bb39707618";
const std::string other = "c1e40add794a52b012ead4401c354662b2eaea818eab9cbc5806ed88ff10abb9";

// Changes ASCII letters alone, so digits, dots and hyphens stay as they are and the result doesn't
// depend on a locale.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

TEST(SumsFile, FindsTheLineForExactlyThisName) {
  // The name must match exactly, letter case and trailing spaces included; one asterisk before it
  // is dropped, a second counts as part of the name. The first line with the name decides: if its
  // hash has 63 digits, a good line further down isn't used. Lines that don't parse or hold broken
  // UTF-8 are passed over without spoiling the others.
  const struct {
    std::string what, sums;
    std::optional<std::string> expected;
  } cases[] = {
      {"binary mode", hash + " *" + setup + "\n", hash},
      {"text mode", hash + "  " + setup + "\n", hash},
      {"tab", hash + "\t" + setup, hash},
      {"no-break space", hash + "\xc2\xa0" + setup + "\n", hash},
      {"carriage returns", hash + "  " + setup + "\r\r\n", hash},
      {"among others", other + "  version-windows.txt\n\n" + hash + "  " + setup + "\n", hash},
      {"upper-case hash", upper(hash) + "  " + setup + "\n", hash},
      {"other letter case", hash + "  " + upper(setup) + "\n", std::nullopt},
      {"trailing space", hash + "  " + setup + " \n", std::nullopt},
      {"longer name", hash + "  " + setup + ".sig\n", std::nullopt},
      {"two asterisks", hash + " **" + setup + "\n", std::nullopt},
      {"hash of 63 digits", hash.substr(1) + "  " + setup + "\n", std::nullopt},
      {"hash of 65 digits", hash + "0  " + setup + "\n", std::nullopt},
      {"not hexadecimal", "g" + hash.substr(1) + "  " + setup + "\n", std::nullopt},
      {"first line decides", hash.substr(1) + "  " + setup + "\n" + hash + "  " + setup + "\n", std::nullopt},
      {"first good line wins", other + "  " + setup + "\n" + hash + "  " + setup + "\n", other},
      {"line without white space", hash + setup + "\n", std::nullopt},
      {"leading white space", " " + hash + "  " + setup + "\n", std::nullopt},
      {"broken UTF-8", "\xe2\x80\n" + hash + "  " + setup + "\n\xc2", hash},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sums_entry(c.sums, setup), c.expected) << c.what;
}

}  // namespace
}  // namespace kestal
