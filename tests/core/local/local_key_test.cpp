#include "local/local_key.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/fakes.h"
#include "files/file_system.h"

namespace kestal {
namespace {

using test::FakeEnvironment;
using test::TempFolder;

const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

void write_file(const FilePath& file, std::string_view text) {
  make_folders(file.parent_path());
  write_whole_file(file, text);
}

class KeyFile : public testing::Test {
 protected:
  FilePath data() const { return temp.path() / "Kestal"; }
  void write_config(std::string_view text) { write_file(data() / "kestal.toml", text); }

  TempFolder temp;
  FakeEnvironment env{{"APPDATA", temp.path().utf8()}};
};

TEST_F(KeyFile, EnvironmentVariableOverridesEverything) {
  write_config("[auth]\ndb_path = 'db/state.db'\n");
  env.set("KESTAL_LOCAL_KEY_FILE", "elsewhere/key.txt");
  EXPECT_EQ(key_file_path(env), FilePath("elsewhere/key.txt"));
  EXPECT_EQ(key_file_path(FakeEnvironment{{"KESTAL_LOCAL_KEY_FILE", "k"}}), FilePath("k"))
      << "no data directory needed";
  env.set("KESTAL_LOCAL_KEY_FILE", "");
  EXPECT_EQ(key_file_path(env), FilePath("db") / "local-key") << "empty counts as not set";
}

TEST_F(KeyFile, WithoutDataDirectoryThereIsNone) {
  EXPECT_FALSE(key_file_path(FakeEnvironment{}));
  EXPECT_FALSE(key_file_path(FakeEnvironment{{"APPDATA", ""}, {"KESTAL_LOCAL_KEY_FILE", ""}}));
}

TEST_F(KeyFile, LivesBesideTheConfiguredDatabase) {
  const auto fallback = data() / "state" / "local-key";
  struct Case {
    std::optional<std::string> config;
    FilePath file;
  };
  const Case cases[] = {
      {std::nullopt, fallback},
      {"[server]\nbind = '1:2'\n", fallback},
      {"[auth]\ndb_path = 'data/sub/state.db'\n", FilePath("data/sub") / "local-key"},
      {"[auth]\ndb_path = \"data/state.db\" # moved\n", FilePath("data") / "local-key"},
      {"[auth]\ndb_path = '/state.db'\n", FilePath("/") / "local-key"},
      {"[auth]\ndb_path = 'data/sub/'\n", FilePath("data") / "local-key"},
      {"[auth]\ndb_path = 'state.db'\n", fallback},
      {"[auth]\ndb_path = 'data/'\n", fallback},
      {"[auth]\ndb_path = '/'\n", fallback},
      {"[auth]\ndb_path = ''\n", fallback},
      {"[auth]\ndb_path = 42\n", fallback},
      {"[auth]\ndb_path = 'db/x.db'\n\xFF", fallback},
#ifdef _WIN32
      {"[auth]\ndb_path = 'D:\\data\\state.db'\n", FilePath("D:\\data\\local-key")},
      {"[auth]\ndb_path = \"D:\\\\data\\\\state.db\"\n", FilePath("D:\\data\\local-key")},
      {"[auth]\ndb_path = \"C:\\data\\x.db\"\n", FilePath("C:") / "local-key"},
      {"[auth]\ndb_path = 'D:\\'\n", fallback},
#endif
  };
  for (const auto& c : cases) {
    remove_file(data() / "kestal.toml");
    if (c.config) write_config(*c.config);
    EXPECT_EQ(key_file_path(env), c.file) << c.config.value_or("no configuration");
  }
}

TEST_F(KeyFile, KeyIsExactly64LowercaseHexCharacters) {
  struct Case {
    std::string content;
    bool accepted;
  };
  const Case cases[] = {
      {key, true},
      {key + "\n", true},
      {key + "\r\n", true},
      {"  " + key + " \t", true},
      {"\xE3\x80\x80" + key + "\xC2\xA0", true},
      {"\xEF\xBB\xBF" + key, false},
      {"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", false},
      {key.substr(1), false},
      {key + "0", false},
      {key.substr(0, 32) + " " + key.substr(32), false},
      {key.substr(0, 63) + "g", false},
      {key + std::string(1, '\0'), false},
      {key + "\n" + key, false},
      {key.substr(0, 63) + "\xFF", false},
      {"", false},
  };
  const auto file = data() / "state" / "local-key";
  for (const auto& c : cases) {
    write_file(file, c.content);
    EXPECT_EQ(local_key(env), c.accepted ? std::optional(key) : std::nullopt) << testing::PrintToString(c.content);
  }
}

TEST_F(KeyFile, KeyIsReadAfreshOnEveryCall) {
  const auto file = temp.path() / "key";
  env.set("KESTAL_LOCAL_KEY_FILE", file.utf8());
  EXPECT_FALSE(local_key(env)) << "missing file";
  write_file(file, key);
  EXPECT_EQ(local_key(env), key);
  const std::string other(64, 'f');
  write_file(file, other);
  EXPECT_EQ(local_key(env), other);
  remove_file(file);
  make_folders(file);
  EXPECT_FALSE(local_key(env)) << "a folder is no key file";
}

}  // namespace
}  // namespace kestal
