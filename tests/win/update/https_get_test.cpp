// https_get over a scripted WinHTTP: the request it makes, every failure message and the order
// in which handles close, none of which a real server can be made to show.
#include "update/https_get.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sys/wide_text.h"
#include "test_site.h"

namespace kestal::win {
namespace {

enum class Step { Open, Connect, OpenRequest, Send, Receive, Status, Available, Read };

const HINTERNET root_handle = reinterpret_cast<HINTERNET>(0x10);
const HINTERNET connection_handle = reinterpret_cast<HINTERNET>(0x20);
const HINTERNET request_handle = reinterpret_cast<HINTERNET>(0x30);

std::string handle_name(HINTERNET h) {
  if (h == root_handle) return "root";
  if (h == connection_handle) return "connection";
  if (h == request_handle) return "request";
  return "unknown";
}

std::string narrow(LPCWSTR text) { return text ? to_utf8(text) : "none"; }

// Answers like WinHTTP from a script and writes down every call.
class FakeWinHttp {
 public:
  std::map<Step, DWORD> failures;  // the step fails with this error
  bool automatic_proxy_refused = false;
  DWORD status = 200;
  std::optional<std::wstring> content_length;
  std::vector<std::string> body;  // one entry per read; then reads give 0 bytes
  std::vector<std::string> calls;
  std::vector<void*> read_buffers;
  bool first_read_buffer_zeroed = false;

  const WinHttpApi& api() {
    api_.open = [this](LPCWSTR agent, DWORD access, LPCWSTR proxy, LPCWSTR bypass, DWORD flags) -> HINTERNET {
      calls.push_back("open " + std::to_string(access) + " " + narrow(agent) + " proxy=" + narrow(proxy) +
                      " bypass=" + narrow(bypass) + " flags=" + std::to_string(flags));
      if (fails(Step::Open) || (access == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY && automatic_proxy_refused)) {
        if (!fails(Step::Open)) ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      return root_handle;
    };
    api_.set_timeouts = [this](HINTERNET h, int resolve, int connect, int send, int receive) {
      calls.push_back("timeouts " + handle_name(h) + " " + std::to_string(resolve) + " " + std::to_string(connect) +
                      " " + std::to_string(send) + " " + std::to_string(receive));
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;  // ignored by the caller
    };
    api_.connect = [this](HINTERNET h, LPCWSTR host, INTERNET_PORT port, DWORD) -> HINTERNET {
      calls.push_back("connect " + handle_name(h) + " " + narrow(host) + " " + std::to_string(port));
      return fails(Step::Connect) ? nullptr : connection_handle;
    };
    api_.open_request = [this](HINTERNET h, LPCWSTR verb, LPCWSTR object, LPCWSTR version, LPCWSTR referrer,
                               LPCWSTR* accept, DWORD flags) -> HINTERNET {
      calls.push_back("request " + handle_name(h) + " " + narrow(verb) + " " + narrow(object) +
                      " version=" + narrow(version) + " referrer=" + narrow(referrer) +
                      " accept=" + (accept ? "some" : "none") +
                      (flags == WINHTTP_FLAG_SECURE ? " secure" : " flags=" + std::to_string(flags)));
      return fails(Step::OpenRequest) ? nullptr : request_handle;
    };
    api_.send_request = [this](HINTERNET h, LPCWSTR headers, DWORD headers_length, LPVOID body_data,
                               DWORD body_length, DWORD total, DWORD_PTR) {
      calls.push_back("send " + handle_name(h) + " headers=" + narrow(headers) + "/" + std::to_string(headers_length) +
                      " body=" + (body_data ? "some" : "none") + "/" + std::to_string(body_length) + "/" +
                      std::to_string(total));
      return fails(Step::Send) ? FALSE : TRUE;
    };
    api_.receive_response = [this](HINTERNET h, LPVOID) {
      calls.push_back("receive " + handle_name(h));
      return fails(Step::Receive) ? FALSE : TRUE;
    };
    api_.query_headers = [this](HINTERNET h, DWORD level, LPCWSTR, LPVOID buffer, LPDWORD length, LPDWORD) {
      if (level == (WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER)) {
        calls.push_back("status " + handle_name(h));
        if (fails(Step::Status)) return FALSE;
        *static_cast<DWORD*>(buffer) = status;
        *length = sizeof(DWORD);
        return TRUE;
      }
      if (level == WINHTTP_QUERY_CONTENT_LENGTH && content_length) {
        const DWORD bytes = static_cast<DWORD>(content_length->size() * sizeof(wchar_t));
        std::memcpy(buffer, content_length->c_str(), bytes + sizeof(wchar_t));
        *length = bytes;
        return TRUE;
      }
      ::SetLastError(ERROR_WINHTTP_HEADER_NOT_FOUND);
      return FALSE;
    };
    api_.query_data_available = [this](HINTERNET h, LPDWORD available) {
      calls.push_back("available " + handle_name(h));
      if (fails(Step::Available)) return FALSE;
      const std::size_t k = read_buffers.size();
      *available = k < body.size() ? static_cast<DWORD>(body[k].size()) : 0;
      return TRUE;
    };
    api_.read_data = [this](HINTERNET h, LPVOID buffer, DWORD to_read, LPDWORD read) {
      calls.push_back("read " + handle_name(h) + " " + std::to_string(to_read));
      if (read_buffers.empty()) {
        const char* bytes = static_cast<const char*>(buffer);
        first_read_buffer_zeroed = std::all_of(bytes, bytes + to_read, [](char c) { return c == 0; });
      }
      read_buffers.push_back(buffer);
      if (fails(Step::Read)) return FALSE;
      const std::size_t k = read_buffers.size() - 1;
      *read = k < body.size() ? static_cast<DWORD>(body[k].size()) : 0;
      if (*read) std::memcpy(buffer, body[k].data(), *read);
      return TRUE;
    };
    api_.close_handle = [this](HINTERNET h) {
      calls.push_back("close " + handle_name(h));
      ::SetLastError(ERROR_SUCCESS);  // a message must not read the error after a close
      return TRUE;
    };
    return api_;
  }

 private:
  bool fails(Step step) {
    auto it = failures.find(step);
    if (it == failures.end()) return false;
    ::SetLastError(it->second);
    return true;
  }
  WinHttpApi api_;
};

struct Received {
  UpdateResult<std::uint16_t> result;
  std::vector<std::string> chunks;
};

Received get(FakeWinHttp& fake, const std::string& url, std::uint64_t cap = text_file_cap,
             std::optional<std::string> sink_failure = std::nullopt) {
  HttpsClient client{"kestal-app/0.1.45", {}, &fake.api()};
  Received received{std::uint16_t{0}, {}};
  received.result = https_get(client, url, cap, text_file_limits, [&](std::string_view chunk) -> std::optional<UpdateError> {
    received.chunks.emplace_back(chunk);
    if (sink_failure) return UpdateError{*sink_failure};
    return std::nullopt;
  });
  return received;
}

std::vector<std::string> closes(const FakeWinHttp& fake) {
  std::vector<std::string> out;
  for (const auto& call : fake.calls) {
    if (call.rfind("close ", 0) == 0) out.push_back(call);
  }
  return out;
}

const std::vector<std::string> all_closed = {"close request", "close connection", "close root"};

TEST(HttpsGet, MakesOnePlainSecureGetAndStreamsTheBody) {
  FakeWinHttp fake;
  fake.body = {"first ", "second"};
  const Received received = get(fake, "https://download.kestal.example:8443/latest/x.txt?y=1&z#part");
  EXPECT_EQ(received.result, (UpdateResult<std::uint16_t>(std::uint16_t{200})));
  EXPECT_EQ(received.chunks, (std::vector<std::string>{"first ", "second"}));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{
                            "open 4 kestal-app/0.1.45 proxy=none bypass=none flags=0",
                            "timeouts root 15000 15000 30000 60000",
                            "connect root download.kestal.example 8443",
                            "request connection GET /latest/x.txt?y=1&z version=none referrer=none accept=none secure",
                            "send request headers=none/0 body=none/0/0",
                            "receive request",
                            "status request",
                            // Each read asks for what has come, never more than the buffer.
                            "available request",
                            "read request 6",
                            "available request",
                            "read request 6",
                            "available request",
                            "close request",
                            "close connection",
                            "close root",
                        }));
  // One zero-filled buffer serves every read of the request.
  EXPECT_TRUE(fake.first_read_buffer_zeroed);
  ASSERT_EQ(fake.read_buffers.size(), 2u);
  EXPECT_EQ(fake.read_buffers[0], fake.read_buffers[1]);
}

TEST(HttpsGet, TheStatusComesBackWhateverItIs) {
  for (const DWORD status : {404u, 503u, 302u}) {
    FakeWinHttp fake;
    fake.status = status;
    fake.body = {"<h1>page</h1>"};
    const Received received = get(fake, "https://download.kestal.example/latest/x");
    EXPECT_EQ(received.result, (UpdateResult<std::uint16_t>(static_cast<std::uint16_t>(status))));
    EXPECT_EQ(received.chunks, (std::vector<std::string>{"<h1>page</h1>"}));
  }
}

TEST(HttpsGet, PortAndObjectNameComeFromTheAddress) {
  const struct {
    std::string url;
    std::string connect;
    std::string object;
  } cases[] = {
      {"https://download.kestal.example", "download.kestal.example 443", "/"},
      {"https://download.kestal.example:443/a", "download.kestal.example 443", "/a"},
      {"https://Download.Kestal.Example:8443/a/b", "download.kestal.example 8443", "/a/b"},
      {"https://download.kestal.example/a?#f", "download.kestal.example 443", "/a?"},
      {"https://download.kestal.example/a#f?g", "download.kestal.example 443", "/a"},
      {"https://download.kestal.example/a b?c d", "download.kestal.example 443", "/a%20b?c%20d"},
  };
  for (const auto& c : cases) {
    FakeWinHttp fake;
    get(fake, c.url);
    ASSERT_GE(fake.calls.size(), 4u) << c.url;
    EXPECT_EQ(fake.calls[2], "connect root " + c.connect) << c.url;
    EXPECT_EQ(fake.calls[3].substr(0, fake.calls[3].find(" version=")), "request connection GET " + c.object)
        << c.url;
  }
}

TEST(HttpsGet, FallsBackToTheDefaultProxyOnce) {
  FakeWinHttp fake;
  fake.automatic_proxy_refused = true;
  fake.body = {"ok"};
  EXPECT_EQ(get(fake, "https://download.kestal.example/x").result, (UpdateResult<std::uint16_t>(std::uint16_t{200})));
  ASSERT_GE(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].substr(0, 7), "open 4 ");
  EXPECT_EQ(fake.calls[1].substr(0, 7), "open 0 ");  // WINHTTP_ACCESS_TYPE_DEFAULT_PROXY
  EXPECT_EQ(closes(fake), all_closed);
}

TEST(HttpsGet, EveryFailureHasItsMessageAndClosesWhatWasOpened) {
  const struct {
    Step step;
    DWORD error;
    std::string message;
    std::vector<std::string> closed;
  } cases[] = {
      {Step::Open, 12007, "WinHttpOpen failed (error 12007)", {}},
      {Step::Connect, 12005, "WinHttpConnect failed (error 12005)", {"close root"}},
      {Step::OpenRequest, 8, "WinHttpOpenRequest failed (error 8)", {"close connection", "close root"}},
      {Step::Send, 12029, "Couldn't reach the download site (the request failed (error 12029)).", all_closed},
      {Step::Receive, 12002, "The download site didn't answer (the response failed (error 12002)).", all_closed},
      {Step::Status, 12150, "reading the status failed (error 12150)", all_closed},
      {Step::Available, 12002, "The download stopped (reading failed (error 12002)). Try again.", all_closed},
      {Step::Read, 12002, "The download stopped (reading failed (error 12002)). Try again.", all_closed},
  };
  for (const auto& c : cases) {
    FakeWinHttp fake;
    fake.failures[c.step] = c.error;
    fake.body = {"never read"};
    const Received received = get(fake, "https://download.kestal.example/x");
    EXPECT_EQ(received.result, (UpdateResult<std::uint16_t>(UpdateError{c.message}))) << c.message;
    EXPECT_EQ(closes(fake), c.closed) << c.message;
    EXPECT_TRUE(received.chunks.empty()) << c.message;
  }
  // Both proxy modes were tried before WinHttpOpen was given up.
  FakeWinHttp fake;
  fake.failures[Step::Open] = 12007;
  get(fake, "https://download.kestal.example/x");
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[1].substr(0, 7), "open 0 ");
}

TEST(HttpsGet, TheSinksRefusalEndsTheGet) {
  FakeWinHttp fake;
  fake.body = {"one", "two"};
  const Received received =
      get(fake, "https://download.kestal.example/x", text_file_cap, "Couldn't save the download: disk full");
  EXPECT_EQ(received.result, (UpdateResult<std::uint16_t>(UpdateError{"Couldn't save the download: disk full"})));
  EXPECT_EQ(received.chunks, (std::vector<std::string>{"one"}));
  EXPECT_EQ(closes(fake), all_closed);
}

TEST(HttpsGet, ABodyOfExactlyTheCapIsAcceptedAndOneByteMoreIsNot) {
  const std::string url = "https://download.kestal.example/latest/SHA256SUMS";
  FakeWinHttp exact;
  exact.body = {std::string(65'000, 'a'), std::string(536, 'b')};
  EXPECT_EQ(get(exact, url).result, (UpdateResult<std::uint16_t>(std::uint16_t{200})));

  FakeWinHttp over;
  over.body = {std::string(65'000, 'a'), std::string(537, 'b'), "never read"};
  const Received received = get(over, url);
  EXPECT_EQ(received.result,
            (UpdateResult<std::uint16_t>(UpdateError{url + " is larger than any Kestal download: refusing it."})));
  // The chunk that crossed the cap never reached the sink.
  EXPECT_EQ(received.chunks, (std::vector<std::string>{std::string(65'000, 'a')}));
  EXPECT_EQ(closes(over), all_closed);

  FakeWinHttp small_cap;
  small_cap.body = {"12345", "6"};
  EXPECT_EQ(get(small_cap, url, 5).result,
            (UpdateResult<std::uint16_t>(UpdateError{url + " is larger than any Kestal download: refusing it."})));
}

TEST(HttpsGet, ALengthAnnouncedOverTheCapIsRefusedUnread) {
  const std::string url = "https://download.kestal.example/latest/SHA256SUMS";
  const struct {
    const wchar_t* length;
    bool refused;
  } cases[] = {{L"65536", false}, {L"65537", true}, {L"18446744073709551615", true}};
  for (const auto& c : cases) {
    FakeWinHttp fake;
    fake.content_length = c.length;
    fake.body = {std::string(100, 'a')};
    const Received received = get(fake, url);
    if (c.refused) {
      EXPECT_EQ(received.result,
                (UpdateResult<std::uint16_t>(UpdateError{url + " is larger than any Kestal download: refusing it."})));
      EXPECT_TRUE(fake.read_buffers.empty()) << "nothing of the body was read";
      EXPECT_EQ(closes(fake), all_closed);
    } else {
      // Announced within the cap, and 100 bytes short of it: the lost connection's message.
      EXPECT_EQ(received.result, (UpdateResult<std::uint16_t>(UpdateError{
                                     "The download stopped (reading failed (error 12030)). Try again."})));
    }
  }
}

TEST(HttpsGet, ABodyThatEndsShortOfItsAnnouncedLengthIsALostConnection) {
  FakeWinHttp short_body;
  short_body.content_length = L"100";
  short_body.body = {std::string(60, 'a')};
  EXPECT_EQ(get(short_body, "https://download.kestal.example/x").result,
            (UpdateResult<std::uint16_t>(
                UpdateError{"The download stopped (reading failed (error 12030)). Try again."})));
  EXPECT_EQ(closes(short_body), all_closed);

  FakeWinHttp whole;
  whole.content_length = L"100";
  whole.body = {std::string(60, 'a'), std::string(40, 'b')};
  EXPECT_EQ(get(whole, "https://download.kestal.example/x").result,
            (UpdateResult<std::uint16_t>(std::uint16_t{200})));
}

TEST(HttpsGet, AddressFaultsNeedNoNetwork) {
  const struct {
    std::string url;
    std::string message;
  } cases[] = {
      {"download.kestal.example/latest", "bad address download.kestal.example/latest: relative URL without a base"},
      {"https://", "bad address https://: invalid URL"},
      {"https://download.kestal.example:99999/", "bad address https://download.kestal.example:99999/: invalid URL"},
      {"http://download.kestal.example/latest", "updates come over https only (http://download.kestal.example/latest)"},
      {"ftp://download.kestal.example/", "updates come over https only (ftp://download.kestal.example/)"},
      {"file:///C:/setup.exe", "updates come over https only (file:///C:/setup.exe)"},
  };
  for (const auto& c : cases) {
    FakeWinHttp fake;
    EXPECT_EQ(get(fake, c.url).result, (UpdateResult<std::uint16_t>(UpdateError{c.message})));
    EXPECT_TRUE(fake.calls.empty()) << c.url;
  }
}

}  // namespace
}  // namespace kestal::win
