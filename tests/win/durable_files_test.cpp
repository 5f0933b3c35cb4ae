// Files that must survive a power cut, and connections that must fail at once: what Windows is
// asked for these, since Wine neither loses a file's content at a power cut nor retries a
// refused connection.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "local/loopback_socket.h"
#include "support/recorded_platform_calls.h"
#include "windows/place_files.h"

namespace kestal::win {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class DurableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    root = FilePath(temp) / FilePath("kestal-durable-" + std::to_string(::GetCurrentProcessId()));
    make_folders(root);
  }
  void TearDown() override { remove_tree(root); }
  FilePath root;
};

// A place file is written aside, flushed to the disk, then moved over the old one with the move
// itself written through: a power cut leaves the old place or the new one, never an empty file.
TEST_F(DurableFiles, APlaceFileReachesTheDiskBeforeItReplacesTheOldOne) {
  const FilePath file = root / "main-window.txt";
  ASSERT_FALSE(write_whole_file(file, "old place\n"));
  test::RecordedPlatformCalls calls;
  ASSERT_FALSE(write_place_file(system_place_files(), file, "new place\n"));
  EXPECT_EQ(read_whole_file(file), "new place\n");

  const std::string temporary = file.utf8() + ".new";
  const std::vector<std::string> expected{
      "flushfilebuffers " + lower(temporary),
      // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
      "movefileexw " + lower(temporary) + " -> " + lower(file.utf8()) + " flags=0x9",
  };
  std::vector<std::string> seen;
  for (const auto& line : calls.all()) seen.push_back(lower(line));
  EXPECT_EQ(seen, expected);
}

// Windows retries a refused connection for about two seconds, even on loopback, unless the
// socket asks for no retransmission of its first packet; Wine refuses at once either way, so the
// option is read from the record, set before the connection is tried.
TEST(RefusedConnection, IsAskedToFailAtOnce) {
  WSADATA data;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
  // A port nobody listens on: bound for a moment, then let go.
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  int size = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::closesocket(probe);

  test::RecordedPlatformCalls calls;
  auto reply = system_loopback_network().connect(::ntohs(address.sin_port), std::chrono::seconds(30));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind, TransportError::Kind::connection_refused);
  // TCP_INITIAL_RTO_UNSPECIFIED_RTT and TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS.
  EXPECT_EQ(calls.all(), std::vector<std::string>{"WSAIoctl SIO_TCP_INITIAL_RTO rtt=65535 max_syn_retransmissions=254"});
  ::WSACleanup();
}

}  // namespace
}  // namespace kestal::win
