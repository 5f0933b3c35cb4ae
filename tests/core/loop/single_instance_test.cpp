/*
 * Checks the two decisions behind running a single copy, each a plain mapping from the outcome of
 * a system call to the next step: what to do after creating the mutex, and what to do after trying
 * to open the show signal.
 */
#include "loop/single_instance.h"

#include <gtest/gtest.h>

namespace kestal {
namespace {

// A background start exits quietly where a normal one signals the running copy. If the mutex call
// fails outright, nothing shows that another copy exists, so the app runs.
TEST(SingleInstance, WhatTheMutexMeans) {
  struct Case {
    InstanceMutex outcome;
    bool background;
    InstanceStep expected;
  };
  const Case cases[] = {
      {InstanceMutex::Created, false, InstanceStep::RunAsFirst},
      {InstanceMutex::Created, true, InstanceStep::RunAsFirst},
      {InstanceMutex::AlreadyExists, false, InstanceStep::SignalThenExit},
      {InstanceMutex::AlreadyExists, true, InstanceStep::ExitQuietly},
      // The running copy has administrator rights: its mutex admits only administrators.
      {InstanceMutex::AccessDenied, false, InstanceStep::SignalThenExit},
      {InstanceMutex::AccessDenied, true, InstanceStep::ExitQuietly},
      {InstanceMutex::Failed, false, InstanceStep::RunAsFirst},
      {InstanceMutex::Failed, true, InstanceStep::RunAsFirst},
  };
  for (const auto& c : cases) {
    // The outcome is printed as a number, since the enum class has no stream output of its own.
    EXPECT_EQ(after_instance_mutex(c.outcome, c.background), c.expected)
        << static_cast<int>(c.outcome) << (c.background ? " background" : "");
  }
}

TEST(SingleInstance, WhatTheShowSignalOpenMeans) {
  EXPECT_EQ(after_show_signal_open(ShowSignalOpen::Opened), ShowSignalStep::Set);
  // A refusal ends the attempt, while another failure leads to a retry.
  EXPECT_EQ(after_show_signal_open(ShowSignalOpen::AccessDenied), ShowSignalStep::GiveUp);
  EXPECT_EQ(after_show_signal_open(ShowSignalOpen::Failed), ShowSignalStep::TryAgain);
}

}  // namespace
}  // namespace kestal
