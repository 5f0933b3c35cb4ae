/*
 * Checks when a change of who controls the PC yields a notice, and what that notice says. Rows
 * hand control_notice a service state with the controller before and after, or just a long name,
 * and compare the optional notice that comes back. The first test covers the decision to announce
 * and the wording; the second covers length, where the text is held to 255 UTF-16 units by
 * shortening the name and leaving the sentence whole.
 */
#include "tray/control_notice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestal {
namespace {

// Fingerprint and user id are separate arguments because a change in either makes a new control:
// with f1 and u1 unchanged, a new name or a switch to private gives no notice, while u9 or f9
// alone gives one.
Controller control(std::string name, std::string fingerprint, std::string user_id,
                   std::optional<std::string> person = std::nullopt, bool is_private = false) {
  return Controller{std::move(name), std::move(fingerprint), std::move(user_id), std::move(person), is_private};
}

TEST(ControlNotice, OnlyANewControlWhileTheServiceRunsIsAnnounced) {
  const Controller phone = control("Ann's phone", "f1", "u1", "Ann");
  const Controller laptop = control("Laptop", "f2", "u2");
  using S = ServiceState;
  const struct {
    const char* what;
    S service;
    std::optional<Controller> before;
    std::optional<Controller> after;
    std::optional<std::string> text;
  } cases[] = {
      {"nobody to someone", S::Running, std::nullopt, phone, "Ann (Ann's phone) is now controlling this PC"},
      {"someone to the same, seen again", S::Running, phone, phone, std::nullopt},
      {"same control, renamed device", S::Running, phone, control("Ann's new phone", "f1", "u1", "Ann"),
       std::nullopt},
      {"same control turns private", S::Running, phone, control("Ann's phone", "f1", "u1", "Ann", true),
       std::nullopt},
      {"someone to another device", S::Running, phone, laptop, "Laptop is now controlling this PC"},
      {"same device, another person", S::Running, phone, control("Ann's phone", "f1", "u9", "Bob"),
       "Bob (Ann's phone) is now controlling this PC"},
      {"same person, another device", S::Running, phone, control("Tablet", "f9", "u1", "Ann"),
       "Ann (Tablet) is now controlling this PC"},
      {"private control", S::Running, std::nullopt, control("a device", "f3", "u3", "Ann", true),
       "Ann (a device) is now using this PC privately"},
      {"control ends", S::Running, phone, std::nullopt, std::nullopt},
      {"nobody stays nobody", S::Running, std::nullopt, std::nullopt, std::nullopt},
      {"service stopped", S::NotRunning, std::nullopt, phone, std::nullopt},
      {"service not read yet", S::NotYetRead, std::nullopt, phone, std::nullopt},
      {"\"&\" shown as it is", S::Running, std::nullopt, control("Tom & Jerry's PC", "f4", "u4"),
       "Tom & Jerry's PC is now controlling this PC"},
      {"blank person", S::Running, std::nullopt, control("Laptop", "f5", "u5", "  "),
       "Laptop is now controlling this PC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto notice = control_notice(c.service, c.before, c.after);
    ASSERT_EQ(notice.has_value(), c.text.has_value());
    // The ASSERT above has matched the two optionals, so past this point both hold a value and can
    // be dereferenced.
    if (!notice) continue;
    EXPECT_EQ(notice->title, "Kestal");
    EXPECT_EQ(notice->text, *c.text);
  }
}

TEST(ControlNotice, ALongNameIsCutAndTheSentenceKept) {
  const std::string controlling = " is now controlling this PC";
  const std::string privately = " is now using this PC privately";
  // Byte sizes serve as UTF-16 units here because the sentences and fillers are ASCII. The first
  // sentence has 27 units, so 228 n's make exactly 255. With 229, the cut keeps 227 and the
  // ellipsis takes one: 227 + 1 + 27 = 255. In the last row 226 w's leave one unit before the
  // ellipsis, too few for the two-unit emoji, which is dropped whole, so the text ends at 254
  // units.
  const struct {
    const char* what;
    std::string name;
    bool is_private;
    std::string text;
  } cases[] = {
      {"fits exactly", std::string(255 - controlling.size(), 'n'), false,
       std::string(255 - controlling.size(), 'n') + controlling},
      {"one unit over", std::string(256 - controlling.size(), 'n'), false,
       std::string(254 - controlling.size(), 'n') + "\u2026" + controlling},
      {"private, far over", std::string(1000, 'p'), true,
       std::string(254 - privately.size(), 'p') + "\u2026" + privately},
      // A character of two UTF-16 units is never split at the cut.
      {"wide character at the cut", std::string(253 - controlling.size(), 'w') + "\U0001F600" + "tail", false,
       std::string(253 - controlling.size(), 'w') + "\u2026" + controlling},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto notice = control_notice(ServiceState::Running, std::nullopt, control(c.name, "f", "u", std::nullopt, c.is_private));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, c.text);
  }
}

}  // namespace
}  // namespace kestal
