#include "files/rename_retry.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestal {
namespace {

using namespace std::chrono_literals;

// Time that passes only when the retries sleep, and every wait written down.
class ManualRetryTime final : public RetryTime {
 public:
  std::chrono::steady_clock::time_point now() override { return at; }
  void sleep_for(std::chrono::milliseconds wait) override {
    waits.push_back(wait);
    at += wait;
  }
  std::chrono::steady_clock::time_point at{};
  std::vector<std::chrono::milliseconds> waits;
};

// A rename that answers with the given errors in turn; the last one for every later try.
struct ScriptedRename {
  std::vector<std::uint32_t> answers;
  int tries = 0;
  std::uint32_t operator()() {
    const auto k = static_cast<std::size_t>(tries++);
    return answers[std::min(k, answers.size() - 1)];
  }
};

TEST(RenameRetry, OnlyAScannersHoldIsTriedAgainWithAGrowingWait) {
  using W = std::vector<std::chrono::milliseconds>;
  const struct {
    const char* name;
    std::vector<std::uint32_t> answers;
    std::uint32_t result;
    int tries;
    W waits;
  } cases[] = {
      {"done at once", {0}, 0, 1, {}},
      {"not found fails at once", {2}, 2, 1, {}},
      {"disk full fails at once", {112}, 112, 1, {}},
      {"a sharing violation, then done", {32, 0}, 0, 2, {10ms}},
      {"access denied twice, then done", {5, 5, 0}, 0, 3, {10ms, 20ms}},
      {"held, then another error ends it", {32, 32, 2}, 2, 3, {10ms, 20ms}},
      {"held for some time", {32, 32, 32, 32, 32, 32, 32, 0}, 0, 8, {10ms, 20ms, 40ms, 80ms, 160ms, 200ms, 200ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualRetryTime time;
    ScriptedRename rename{c.answers};
    EXPECT_EQ(retry_rename(std::ref(rename), time), c.result);
    EXPECT_EQ(rename.tries, c.tries);
    EXPECT_EQ(time.waits, c.waits);
  }
}

// A file held longer than the patience: the last try comes at 3 s, and its error is the answer.
TEST(RenameRetry, AHoldLongerThanThePatienceEndsWithItsErrorAfterAboutThreeSeconds) {
  for (const std::uint32_t held : {error_access_denied, error_sharing_violation}) {
    ManualRetryTime time;
    ScriptedRename rename{{held}};
    std::chrono::steady_clock::time_point last_try{};
    EXPECT_EQ(retry_rename(
                  [&] {
                    last_try = time.at;
                    return rename();
                  },
                  time),
              held);
    EXPECT_EQ(last_try - std::chrono::steady_clock::time_point{}, rename_patience);
    for (const auto wait : time.waits) EXPECT_LE(wait, longest_rename_wait);
    // 10 + 20 + 40 + 80 + 160 = 310 ms, then 200 ms waits up to 3000 ms.
    EXPECT_EQ(rename.tries, 20);
  }
}

// Time also passes while a try runs (a slow disk, a busy machine): the patience counts it.
TEST(RenameRetry, TheTimeTheTriesTakeCountsTowardsThePatience) {
  ManualRetryTime time;
  int tries = 0;
  EXPECT_EQ(retry_rename(
                [&] {
                  ++tries;
                  time.at += 1s;
                  return error_sharing_violation;
                },
                time),
            error_sharing_violation);
  EXPECT_EQ(tries, 3);  // at 1 s, 2 s and 3 s (after 10 and 20 ms of waiting)
}

}  // namespace
}  // namespace kestal
