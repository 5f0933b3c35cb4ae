// The release commands against the updater's own verification: what sign-release writes is
// accepted, and no byte of it can change without the updater noticing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "update/release_verification.h"
#include "update/sha256_hex.h"

namespace kestal {
namespace {

namespace fs = std::filesystem;

const fs::path tools = fs::path(KESTAL_SOURCE_DIR) / "tools" / "release";
constexpr std::string_view setup_name = "kestal-windows-x86_64-setup.exe";

struct Output {
  int status = -1;
  std::string text;  // standard output and standard error together
};

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Output run(const std::string& command) {
  Output out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.text.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ReleaseTool : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("kestal-release-test-" + std::to_string(random()));
    fs::create_directories(dir_ / "release");
    key_ = dir_ / "release-key.pem";
    const Output made = run(quoted((tools / "make-release-key").string()) + " " + quoted(key_.string()));
    ASSERT_EQ(made.status, 0) << made.text;
    public_key_ = made.text.substr(0, made.text.find('\n'));
    setup_ = "MZ\x90";
    for (int i = 0; i < 300; ++i) setup_ += static_cast<char>(i * 7);
    write_file(dir_ / "release" / setup_name, setup_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Output sign(const std::string& version, const fs::path& key, const std::string& before = "",
              const std::string& options = "") const {
    return run(before + quoted((tools / "sign-release").string()) + options + " " +
               quoted((dir_ / "release").string()) + " " + quoted(key.string()) + " " + quoted(version));
  }
  // The names in the release folder, sorted.
  std::vector<std::string> release_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "release")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string released(std::string_view name) const { return read_file(dir_ / "release" / name); }
  UpdateConstants constants() const {
    return {"https://download.kestal.example", "0.1.45", public_key_, "kestal-sums-v1 ", "kestal.example"};
  }
  // The key file's Base64 body, which must never be shown.
  std::string private_body() const {
    std::string pem = read_file(key_);
    const auto begin = pem.find('\n') + 1;
    return pem.substr(begin, pem.find('\n', begin) - begin);
  }

  fs::path dir_, key_;
  std::string public_key_, setup_;
};

TEST_F(ReleaseTool, MakesAKeyInTheFormTheBuildTakesAndNeverOverwritesOne) {
  EXPECT_EQ(public_key_.size(), 44u);
  EXPECT_EQ(public_key_.back(), '=');
  EXPECT_EQ(fs::status(key_).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  const std::string before = read_file(key_);
  const Output again = run(quoted((tools / "make-release-key").string()) + " " + quoted(key_.string()));
  EXPECT_NE(again.status, 0);
  EXPECT_EQ(read_file(key_), before);
  EXPECT_EQ(again.text.find(private_body()), std::string::npos);
}

TEST_F(ReleaseTool, ASignedReleaseVerifiesWithTheUpdater) {
  const Output signed_ = sign("0.1.46", key_);
  ASSERT_EQ(signed_.status, 0) << signed_.text;
  EXPECT_NE(signed_.text.find("public key: " + public_key_ + "\n"), std::string::npos) << signed_.text;
  EXPECT_EQ(signed_.text.find(private_body()), std::string::npos);
  EXPECT_EQ(released("version-windows.txt"), "0.1.46\n");

  const auto result =
      verify_release(constants(), released("SHA256SUMS"), released("SHA256SUMS.sig"), released("version-windows.txt"));
  ASSERT_TRUE(std::holds_alternative<VerifiedRelease>(result)) << std::get<UpdateError>(result).message;
  EXPECT_EQ(std::get<VerifiedRelease>(result), (VerifiedRelease{sha256_hex(setup_), Version{0, 1, 46, {}}}));

  // A pre-release label and a leading v are signed as written and read back as the same version.
  ASSERT_EQ(sign("v0.1.47-rc.1", key_).status, 0);
  const auto labelled =
      verify_release(constants(), released("SHA256SUMS"), released("SHA256SUMS.sig"), released("version-windows.txt"));
  ASSERT_TRUE(std::holds_alternative<VerifiedRelease>(labelled)) << std::get<UpdateError>(labelled).message;
  EXPECT_EQ(std::get<VerifiedRelease>(labelled).version, (Version{0, 1, 47, "rc.1"}));
}

TEST_F(ReleaseTool, AnyChangedByteOfTheReleaseIsRefused) {
  ASSERT_EQ(sign("0.1.46", key_).status, 0);
  const std::string sums = released("SHA256SUMS"), signature = released("SHA256SUMS.sig"),
                    version_file = released("version-windows.txt");
  // Every byte in turn becomes one that is not white space (white space around the signature
  // line is allowed to vary).
  const auto changed = [](std::string text, std::size_t at) {
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
  };
  const auto refused = [&](const std::string& s, const std::string& sig, const std::string& v) {
    return std::holds_alternative<UpdateError>(verify_release(constants(), s, sig, v));
  };
  for (std::size_t at = 0; at < sums.size(); ++at) EXPECT_TRUE(refused(changed(sums, at), signature, version_file)) << at;
  for (std::size_t at = 0; at < signature.size(); ++at)
    EXPECT_TRUE(refused(sums, changed(signature, at), version_file)) << at;
  for (std::size_t at = 0; at < version_file.size(); ++at)
    EXPECT_TRUE(refused(sums, signature, changed(version_file, at))) << at;
  // The setup itself is held to the verified hash when it is downloaded.
  const std::string hash = std::get<VerifiedRelease>(verify_release(constants(), sums, signature, version_file)).setup_hash;
  for (std::size_t at = 0; at < setup_.size(); at += 37) EXPECT_NE(sha256_hex(changed(setup_, at)), hash) << at;
}

TEST_F(ReleaseTool, RefusesWhatTheUpdaterCouldNotUse) {
  const fs::path ec_key = dir_ / "ec.pem";
  ASSERT_EQ(run("openssl genpkey -algorithm ec -pkeyopt ec_paramgen_curve:P-256 -out " + quoted(ec_key.string())).status, 0);
  const fs::path public_only = dir_ / "public.pem";
  ASSERT_EQ(run("openssl pkey -in " + quoted(key_.string()) + " -pubout -out " + quoted(public_only.string())).status, 0);
  const struct {
    std::string what, version;
    fs::path key;
  } cases[] = {
      {"two-part version", "1.2", key_},
      {"version with build metadata", "1.2.3+7", key_},
      {"empty label", "1.2.3-", key_},
      {"version with white space", "1.2.3 ", key_},
      {"not an Ed25519 key", "0.1.46", ec_key},
      {"only the public half", "0.1.46", public_only},
      {"no key file", "0.1.46", dir_ / "missing.pem"},
  };
  for (const auto& c : cases) {
    const Output out = sign(c.version, c.key);
    EXPECT_NE(out.status, 0) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "release" / "SHA256SUMS.sig")) << c.what;
    // Nothing half-written, not even under a temporary name.
    EXPECT_EQ(release_entries(), std::vector<std::string>{std::string(setup_name)}) << c.what;
  }
  fs::remove(dir_ / "release" / setup_name);
  EXPECT_NE(sign("0.1.46", key_).status, 0) << "no setup";
  EXPECT_FALSE(fs::exists(dir_ / "release" / "SHA256SUMS.sig"));
}

// Every client would refuse such a version as unsigned: the updater reads each number into 64 bits.
TEST_F(ReleaseTool, VersionNumbersFitIn64Bits) {
  const struct {
    std::string version;
    bool signed_;
  } cases[] = {
      {"18446744073709551616.0.0", false},
      {"0.18446744073709551616.0", false},
      {"0.0.99999999999999999999", false},
      {"0.0.100000000000000000000", false},
      {"18446744073709551615.0.0", true},
      {"0.000000000000000000000018446744073709551615.0", true},  // leading zeros count for nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    fs::remove(dir_ / "release" / "SHA256SUMS.sig");
    const Output out = sign(c.version, key_);
    EXPECT_EQ(out.status == 0, c.signed_) << out.text;
    EXPECT_EQ(fs::exists(dir_ / "release" / "SHA256SUMS.sig"), c.signed_);
    if (!c.signed_) continue;
    const auto result = verify_release(constants(), released("SHA256SUMS"), released("SHA256SUMS.sig"),
                                       released("version-windows.txt"));
    EXPECT_TRUE(std::holds_alternative<VerifiedRelease>(result)) << std::get<UpdateError>(result).message;
  }
}

// The updater's tag is 15 bytes; a letter beyond ASCII is one character in a UTF-8 locale but
// two bytes, and a signature over it would never check.
TEST_F(ReleaseTool, TheSumsTagIsCountedInBytes) {
  const std::string utf8_locale = "LC_ALL=C.UTF-8 ";
  const Output accented = sign("0.1.46", key_, utf8_locale, " --sums-tag " + quoted("kestal-sums-v\xc3\xa9 "));
  EXPECT_NE(accented.status, 0) << accented.text;
  EXPECT_EQ(release_entries(), std::vector<std::string>{std::string(setup_name)});

  const Output other = sign("0.1.46", key_, utf8_locale, " --sums-tag " + quoted("kestal-sums-v2 "));
  ASSERT_EQ(other.status, 0) << other.text;
  UpdateConstants tagged = constants();
  tagged.sums_tag = "kestal-sums-v2 ";
  EXPECT_TRUE(std::holds_alternative<VerifiedRelease>(verify_release(
      tagged, released("SHA256SUMS"), released("SHA256SUMS.sig"), released("version-windows.txt"))));
}

// The files take their names in the order of the upload, the version file last: a client that
// looks in between finds either no new version or a whole release.
TEST_F(ReleaseTool, TheVersionFileTakesItsNameLast) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  const fs::path moves = dir_ / "moves.txt";
  // mv as the tool finds it on PATH, writing down where each file goes before it moves it.
  write_file(bin / "mv", "#!/bin/sh\nfor last; do :; done\nbasename \"$last\" >>" + quoted(moves.string()) +
                             "\nexec /bin/mv \"$@\"\n");
  fs::permissions(bin / "mv", fs::perms::owner_all);
  const Output out = sign("0.1.46", key_, "PATH=" + quoted(bin.string()) + ":\"$PATH\" ");
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_EQ(read_file(moves), "SHA256SUMS\nSHA256SUMS.sig\nversion-windows.txt\n");
  EXPECT_EQ(release_entries(), (std::vector<std::string>{"SHA256SUMS", "SHA256SUMS.sig", std::string(setup_name),
                                                          "version-windows.txt"}));
  EXPECT_TRUE(std::holds_alternative<VerifiedRelease>(verify_release(
      constants(), released("SHA256SUMS"), released("SHA256SUMS.sig"), released("version-windows.txt"))));
}

}  // namespace
}  // namespace kestal
