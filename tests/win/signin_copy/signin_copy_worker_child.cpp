/*
 * Runs the worker once in this process and hands its outcome to the parent as text on standard
 * output. The queue's wake-up callback sets a Win32 event, so the main thread can sleep until
 * something is posted, then take it and check that it is the expected outcome. Each way of ending
 * has its own exit code. The two text functions are a pair, one for this process and one for a
 * reader of its output.
 */
#include "signin_copy_worker_child.h"

#include <windows.h>

#include <memory>

#include "ground/event_queue.h"
#include "sys/unique_handle.h"
#include "tray/win_elevated_runner.h"
#include "tray/win_signin_copy_worker.h"

namespace kestal::test {
namespace {

constexpr int printed = 0;
constexpr int nothing_posted = 4;
constexpr int something_else_posted = 5;

// Generous: the worker waits for the script without a limit, and only a hang should end this.
constexpr DWORD patience_ms = 120000;

const char* kind_word(SigninCopyOutcome::Kind kind) {
  switch (kind) {
    case SigninCopyOutcome::Kind::Updated:
      return "updated";
    case SigninCopyOutcome::Kind::Cancelled:
      return "cancelled";
    case SigninCopyOutcome::Kind::Failed:
      return "failed";
  }
  return "?";
}

}  // namespace

std::string outcome_text(const SigninCopyOutcome& outcome) {
  return std::string(kind_word(outcome.kind)) + "\n" + outcome.message + "\n";
}

// Takes only what outcome_text could have written. For "failed\nno access\n" the first break is at
// 6 and the size is 17, so the message has 17 - 6 - 2 = 9 characters.
std::optional<SigninCopyOutcome> outcome_from_text(std::string_view text) {
  const auto first_end = text.find('\n');
  if (first_end == std::string_view::npos || !text.ends_with('\n')) return std::nullopt;
  const std::string_view word = text.substr(0, first_end);
  const std::string_view message = text.substr(first_end + 1, text.size() - first_end - 2);
  // A second line in the message would make the two-line form ambiguous, so it is refused.
  if (message.find('\n') != std::string_view::npos) return std::nullopt;
  for (auto kind : {SigninCopyOutcome::Kind::Updated, SigninCopyOutcome::Kind::Cancelled,
                    SigninCopyOutcome::Kind::Failed}) {
    if (word == kind_word(kind)) return SigninCopyOutcome{kind, std::string(message)};
  }
  return std::nullopt;
}

int run_signin_copy_worker() {
  // Declared before the queue and the worker, so it is destroyed after them: the callback holds
  // only the raw handle.
  const win::UniqueHandle posted(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!posted) return nothing_posted;
  auto queue = std::make_shared<EventQueue>([event = posted.get()] { ::SetEvent(event); });
  win::WinSigninCopyWorker worker(EventProxy(queue), std::make_shared<win::WinElevatedRunner>());
  worker.start_signin_copy_worker();
  if (::WaitForSingleObject(posted.get(), patience_ms) != WAIT_OBJECT_0) return nothing_posted;
  auto input = queue->take();
  const auto* app = input ? std::get_if<ApplicationEvent>(&*input) : nullptr;
  const auto* done = app ? std::get_if<event::SigninCopyDone>(app) : nullptr;
  if (!done) return something_else_posted;
  const std::string text = outcome_text(done->outcome);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  // The queue goes with this process; nothing else may arrive after the one outcome.
  queue->close();
  return printed;
}

}  // namespace kestal::test
