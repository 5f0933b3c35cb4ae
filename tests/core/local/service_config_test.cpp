#include "local/service_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/fakes.h"
#include "files/file_system.h"

namespace kestal {
namespace {

using test::FakeEnvironment;
using test::TempFolder;

// Text with embedded zero bytes, taken whole.
template <std::size_t n>
std::string bytes(const char (&text)[n]) {
  return std::string(text, n - 1);
}

TEST(ConfigValue, FirstMatchingLineDecides) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> value;  // of server.bind
  };
  const Case cases[] = {
      {"plain", "[server]\nbind = \"127.0.0.1:808\"\n", "127.0.0.1:808"},
      {"last line without line end", "[server]\nbind = '1:2'", "1:2"},
      {"CRLF line ends", "[server]\r\nbind = \"x\"\r\n", "x"},
      {"key above every table", "bind = \"x\"\n[server]\n", std::nullopt},
      {"key in another table", "[client]\nbind = \"x\"\n", std::nullopt},
      {"table left again", "[server]\n[client]\nbind = \"x\"\n", std::nullopt},
      {"first line decides even when unusable", "[server]\nbind = 808\nbind = \"1:2\"\n", std::nullopt},
      {"first of two strings", "[server]\nbind = 'a'\nbind = 'b'\n", "a"},
      {"spaced header", "[ server ]\nbind='x'", "x"},
      {"array-of-tables header", "[[server]]\nbind='x'", "x"},
      {"header with comment", "[server] # main\nbind='x'", "x"},
      {"header without closing bracket", "[[[server\nbind='x'", "x"},
      {"header is case-sensitive", "[Server]\nbind='x'", std::nullopt},
      {"key is case-sensitive", "[server]\nBind='x'", std::nullopt},
      {"lines without = are skipped", "[server]\njunk\n\n  \nbind='x'", "x"},
      {"Unicode white space around key and value",
       "[server]\n\xE3\x80\x80" "bind\xC2\xA0=\xE2\x80\x83'x'\xE2\x80\xA8", "x"},
      {"byte-order mark hides the header", "\xEF\xBB\xBF[server]\nbind='x'", std::nullopt},
      {"value holding =", "[server]\nbind = 'a=b'", "a=b"},
      {"empty value", "[server]\nbind =\nbind = 'x'", std::nullopt},
      {"basic string with comment", "[server]\nbind = \"1:2\" # local only", "1:2"},
      {"basic string escapes", "[server]\nbind = \"a\\nb\\tc\\\\d\\\"e\\qf\"", "a\nb\tc\\d\"eqf"},
      {"basic string loses single backslashes", "[server]\nbind = \"C:\\data\\x.db\"", "C:datax.db"},
      {"basic string ending in a backslash", "[server]\nbind = \"abc\\", std::nullopt},
      {"unterminated basic string", "[server]\nbind = \"abc", std::nullopt},
      {"escaped quote does not close", "[server]\nbind = \"abc\\\"", std::nullopt},
      {"literal string keeps backslashes", "[server]\nbind = 'C:\\data\\x.db' # c", "C:\\data\\x.db"},
      {"empty literal string", "[server]\nbind = ''", ""},
      {"unterminated literal string", "[server]\nbind = 'abc", std::nullopt},
      {"number", "[server]\nbind = 9091", std::nullopt},
      {"boolean", "[server]\nbind = true", std::nullopt},
      {"array", "[server]\nbind = [\"x\"]", std::nullopt},
      {"inline table", "[server]\nbind = { a = \"x\" }", std::nullopt},
      {"binary noise around", bytes("\x00\xFF\xFE\x01\n[server]\x00\nbind='x'"), "x"},
      {"binary noise as value", bytes("[server]\nbind = '\xFF\x00'"), bytes("\xFF\x00")},
      {"empty text", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(config_value(c.text, "server", "bind"), c.value) << c.what;
}

TEST(ConfigValue, KeysBeforeAnyHeaderBelongToTheEmptyTable) {
  EXPECT_EQ(config_value("bind = 'x'\n[server]\n", "", "bind"), "x");
  EXPECT_EQ(config_value("[]\nbind = 'x'", "", "bind"), "x");
  EXPECT_EQ(config_value("[a=b]\nk = 'x'", "a=b", "k"), "x");
}

TEST(ConfigValue, HugeAndOddlyBracketedTextEndsWithoutAnswer) {
  EXPECT_EQ(config_value(std::string(200'000, '['), "server", "bind"), std::nullopt);
  EXPECT_EQ(config_value(std::string(200'000, '\n') + "[server]\nbind='x'", "server", "bind"), "x");
  EXPECT_EQ(config_value("[server]\nbind = \"" + std::string(200'000, '\\'), "server", "bind"), std::nullopt);
}

class ServicePort : public testing::Test {
 protected:
  void write_config(std::string_view text) {
    make_folders(temp.path() / "Kestal");
    write_whole_file(temp.path() / "Kestal" / "kestal.toml", text);
  }
  TempFolder temp;
  FakeEnvironment env{{"APPDATA", temp.path().utf8()}};
};

TEST_F(ServicePort, TakesTheDigitsAfterTheLastColonOfBind) {
  struct Case {
    std::string bind_line;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"bind = \"127.0.0.1:808\"", 808},
      {"bind = \"[::1]:808\"", 808},
      {"bind = \"808\"", 808},
      {"bind = '127.0.0.1:+808'", 808},
      {"bind = '127.0.0.1:0808'", 808},
      {"bind = '127.0.0.1:65535'", 65535},
      {"bind = '127.0.0.1:0'", 0},
      {"bind = \"127.0.0.1:\"", 9091},
      {"bind = \"127.0.0.1:65536\"", 9091},
      {"bind = \"127.0.0.1:99999999999999999999\"", 9091},
      {"bind = '127.0.0.1:-1'", 9091},
      {"bind = '127.0.0.1:+'", 9091},
      {"bind = '127.0.0.1:++8'", 9091},
      {"bind = '127.0.0.1: 808'", 9091},
      {"bind = '127.0.0.1:808 '", 9091},
      {"bind = 808", 9091},
      {"port = '808'", 9091},
  };
  for (const auto& c : cases) {
    write_config("[server]\n" + c.bind_line + "\n");
    EXPECT_EQ(service_port(env), c.port) << c.bind_line;
  }
}

TEST_F(ServicePort, UnreadableConfigurationGivesTheDefault) {
  EXPECT_EQ(service_port(env), 9091) << "no file";
  write_config("[server]\nbind = '1:808'\n# \xFF\n");
  EXPECT_EQ(service_port(env), 9091) << "not UTF-8";
  EXPECT_FALSE(read_config(env));
  write_config("\xEF\xBB\xBF[server]\nbind = '1:808'\n");
  EXPECT_EQ(service_port(env), 9091) << "byte-order mark";
  write_config("[server]\nbind = '1:808'\n");
  EXPECT_EQ(service_port(env), 808);
  EXPECT_EQ(read_config(env), "[server]\nbind = '1:808'\n");
  EXPECT_EQ(service_port(FakeEnvironment{}), 9091) << "no APPDATA";
  EXPECT_EQ(service_port(FakeEnvironment{{"APPDATA", ""}}), 9091) << "empty APPDATA";
}

TEST_F(ServicePort, AFolderNamedLikeTheConfigurationIsNoConfiguration) {
  make_folders(temp.path() / "Kestal" / "kestal.toml");
  EXPECT_FALSE(read_config(env));
  EXPECT_EQ(service_port(env), 9091);
}

}  // namespace
}  // namespace kestal
