#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ground/event_queue.h"
#include "files/file_system.h"
#include "update/update_error.h"

namespace kestal::test {

// The stand-in download site that run-tests.sh starts around this program.
struct TestSite {
  std::string url;            // https://localhost:PORT, with a certificate from the test CA
  std::string untrusted_url;  // the same files behind a certificate nobody trusts
  std::uint16_t plain_port = 0;
  std::uint16_t closed_port = 0;  // nothing listens there
  std::string update_key;         // public half of the key that signed the releases
  FilePath request_log;
  FilePath setup_stand_in;
  std::uint64_t setup_bytes = 0;

  // "{url}/r/{release}": the site constant for one of the laid-out releases.
  std::string release(const std::string& name) const { return url + "/r/" + name; }
  // The paths the site was asked for so far, each as "{listener} {path}".
  std::vector<std::string> requests() const;
};

// None when the program runs on its own, without the site.
const std::optional<TestSite>& test_site();

// Skips the current test when there is no site to talk to.
#define REQUIRE_TEST_SITE()                                                                          \
  if (!::kestal::test::test_site()) GTEST_SKIP() << "needs the stand-in download site: run it through " \
                                                    "tests/win/update/run-tests.sh"

// The site's /t/size/N body.
std::string site_pattern(std::size_t size);

// The main loop's inbox as a worker thread sees it, for tests that check what was posted.
class PostedEvents {
 public:
  PostedEvents();
  ~PostedEvents();
  PostedEvents(const PostedEvents&) = delete;
  PostedEvents& operator=(const PostedEvents&) = delete;

  EventProxy proxy() const { return EventProxy(queue_); }
  // Everything posted so far, taken out of the queue.
  std::vector<ApplicationEvent> take_all();
  // Waits up to `seconds` for the first event to arrive.
  std::optional<ApplicationEvent> wait_for_one(int seconds);

 private:
  std::shared_ptr<void> wake_;  // an event handle, kept alive by whoever may still set it
  std::shared_ptr<EventQueue> queue_;
};

}  // namespace kestal::test

namespace kestal {

// Failures print as their messages.
inline void PrintTo(const UpdateError& error, std::ostream* out) { *out << "UpdateError \"" << error.message << "\""; }

}  // namespace kestal
