/*
 * Checks how TrayGestures turns raw messages from the tray icon into mouse events to post and
 * menus to open. Windows may report one click or key press by several messages, and the menu must
 * open once for all of them. The first test feeds single messages to fresh objects. The second
 * replays whole sequences through run(), which advances a made-up clock, calls on_message or
 * menu_closed for each step and collects the menus opened and the times the focus was handed back.
 */
#include "tray/tray_gestures.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestal {
namespace {

using namespace std::chrono_literals;
using M = TrayMessage;
using Kind = TrayMouseEvent::Kind;
using Button = TrayMouseEvent::Button;
using State = TrayMouseEvent::State;

// One step of a sequence: a message, or the menu closing (with or without a choice), after
// `after` has passed since the previous step.
struct Step {
  enum class What { Message, MenuClosed, MenuChosen } what = What::Message;
  // Only read for Message steps; the closing steps fill it with Move.
  M message = M::Move;
  std::chrono::milliseconds after{0};
};
Step msg(M m, std::chrono::milliseconds after = 0ms) { return {Step::What::Message, m, after}; }
Step closed(std::chrono::milliseconds after = 0ms) { return {Step::What::MenuClosed, M::Move, after}; }
Step chosen(std::chrono::milliseconds after = 0ms) { return {Step::What::MenuChosen, M::Move, after}; }

struct Outcome {
  std::vector<MenuSource> menus;  // each menu opened, by source
  int focus_returns = 0;
};

Outcome run(const std::vector<Step>& steps) {
  TrayGestures gestures(500ms);
  // An hour past the clock's epoch, so that the first step is not within 500 ms of a default
  // time_point.
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  Outcome out;
  for (const Step& step : steps) {
    now += step.after;
    if (step.what == Step::What::Message) {
      // No step reports that a menu opened: once on_message has returned a source, the object
      // treats the menu as up until menu_closed is called.
      if (auto source = gestures.on_message(step.message, {3, 4}, now).open_menu) out.menus.push_back(*source);
    } else if (gestures.menu_closed(step.what == Step::What::MenuChosen, now)) {
      // menu_closed returns true when the focus should go back, which the table expects for a
      // keyboard menu closed without a choice.
      ++out.focus_returns;
    }
  }
  return out;
}

TEST(TrayGestures, EveryMouseMessageIsPostedAndOnlyReleasesSelectionsAndMenuRequestsOpenTheMenu) {
  // Moves, entering and leaving involve no button and carry Left and Up as fillers. A double click
  // posts Down and opens nothing, since only the left and right releases do. The last three
  // messages may open the menu but post no mouse event.
  const struct {
    M message;
    std::optional<TrayMouseEvent> posted;
    std::optional<MenuSource> opens;
  } cases[] = {
      {M::Move, TrayMouseEvent{Kind::Move, Button::Left, State::Up, {3, 4}, {}}, std::nullopt},
      {M::LeftDown, TrayMouseEvent{Kind::Click, Button::Left, State::Down, {3, 4}, {}}, std::nullopt},
      {M::LeftUp, TrayMouseEvent{Kind::Click, Button::Left, State::Up, {3, 4}, {}}, MenuSource::Mouse},
      {M::LeftDoubleClick, TrayMouseEvent{Kind::DoubleClick, Button::Left, State::Down, {3, 4}, {}}, std::nullopt},
      {M::RightDown, TrayMouseEvent{Kind::Click, Button::Right, State::Down, {3, 4}, {}}, std::nullopt},
      {M::RightUp, TrayMouseEvent{Kind::Click, Button::Right, State::Up, {3, 4}, {}}, MenuSource::Mouse},
      {M::RightDoubleClick, TrayMouseEvent{Kind::DoubleClick, Button::Right, State::Down, {3, 4}, {}},
       std::nullopt},
      {M::MiddleDown, TrayMouseEvent{Kind::Click, Button::Middle, State::Down, {3, 4}, {}}, std::nullopt},
      {M::MiddleUp, TrayMouseEvent{Kind::Click, Button::Middle, State::Up, {3, 4}, {}}, std::nullopt},
      {M::MiddleDoubleClick, TrayMouseEvent{Kind::DoubleClick, Button::Middle, State::Down, {3, 4}, {}},
       std::nullopt},
      {M::PointerEntered, TrayMouseEvent{Kind::Enter, Button::Left, State::Up, {3, 4}, {}}, std::nullopt},
      {M::PointerLeft, TrayMouseEvent{Kind::Leave, Button::Left, State::Up, {3, 4}, {}}, std::nullopt},
      {M::Select, std::nullopt, MenuSource::Mouse},
      {M::KeySelect, std::nullopt, MenuSource::Keyboard},
      {M::ContextMenu, std::nullopt, MenuSource::Keyboard},
  };
  const auto now = std::chrono::steady_clock::time_point{} + 1h;
  for (const auto& c : cases) {
    // A new object per row: one shared by all would still hold the menu opened by LeftUp and would
    // open none for RightUp.
    TrayGestures gestures(500ms);
    const TrayGesture got = gestures.on_message(c.message, {3, 4}, now);
    const auto& want = c.posted;
    // Stops before got.post is dereferenced below. The message is printed as its enum number
    // because a scoped enum has no stream output.
    ASSERT_EQ(got.post.has_value(), want.has_value()) << static_cast<int>(c.message);
    if (want) {
      EXPECT_EQ(got.post->kind, want->kind) << static_cast<int>(c.message);
      EXPECT_EQ(got.post->button, want->button) << static_cast<int>(c.message);
      EXPECT_EQ(got.post->state, want->state) << static_cast<int>(c.message);
      EXPECT_EQ(got.post->position.x, 3);
      EXPECT_EQ(got.post->position.y, 4);
    }
    EXPECT_EQ(got.open_menu, c.opens) << static_cast<int>(c.message);
  }
}

TEST(TrayGestures, EachGestureOpensTheMenuOnceAndAKeyboardMenuHandsTheFocusBack) {
  using K = MenuSource;
  // A repeat is swallowed while the menu is up and shortly after it closes: a Select 5 ms after a
  // left click's menu opens nothing, while a KeySelect 2 s after an Enter's menu opens a new one.
  // Time alone does not decide: a KeySelect 1 ms after a left click's menu still opens, because a
  // click is not followed up by that message. In the row with a click during a keyboard menu, the
  // click leaves the source alone, so closing still returns the focus once.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<MenuSource> menus;
    int focus_returns;
  } cases[] = {
      // Version 4: the second report of a click arrives while its menu is up, or right after.
      {"left click", {msg(M::LeftDown), msg(M::LeftUp), msg(M::Select), closed(2s)}, {K::Mouse}, 0},
      {"left click, select after the menu", {msg(M::LeftUp), closed(2s), msg(M::Select, 5ms)}, {K::Mouse}, 0},
      {"right click", {msg(M::RightDown), msg(M::RightUp), msg(M::ContextMenu), chosen(1s)}, {K::Mouse}, 0},
      {"right click, menu request after the menu", {msg(M::RightUp), closed(1s), msg(M::ContextMenu, 10ms)},
       {K::Mouse}, 0},
      // Without version 4 only the button messages come.
      {"two old-style clicks", {msg(M::LeftUp), closed(1s), msg(M::RightUp, 2s), closed(1s)}, {K::Mouse, K::Mouse}, 0},
      {"Enter reported once", {msg(M::KeySelect), closed(1s)}, {K::Keyboard}, 1},
      {"Enter reported twice", {msg(M::KeySelect), msg(M::KeySelect), closed(1s)}, {K::Keyboard}, 1},
      {"Enter reported twice, again after the menu", {msg(M::KeySelect), closed(1s), msg(M::KeySelect, 1ms)},
       {K::Keyboard}, 1},
      {"Enter, a choice", {msg(M::KeySelect), chosen(1s)}, {K::Keyboard}, 0},
      {"Enter pressed again later", {msg(M::KeySelect), closed(1s), msg(M::KeySelect, 2s), closed(1s)},
       {K::Keyboard, K::Keyboard}, 2},
      {"the menu key", {msg(M::ContextMenu), closed(1s)}, {K::Keyboard}, 1},
      {"the menu key after a right click's menu", {msg(M::RightUp), msg(M::ContextMenu), closed(1s),
                                                     msg(M::ContextMenu, 3s), closed(1s)},
       {K::Mouse, K::Keyboard}, 1},
      {"Enter after a left click", {msg(M::LeftUp), msg(M::Select), closed(1s), msg(M::KeySelect, 1ms), closed(1s)},
       {K::Mouse, K::Keyboard}, 1},
      // A click on the icon while its menu is up (the menu's loop delivers it) opens no second one.
      {"click while the menu is up", {msg(M::KeySelect), msg(M::RightUp, 1s), msg(M::ContextMenu), closed(1s)},
       {K::Keyboard}, 1},
      {"moves open nothing", {msg(M::PointerEntered), msg(M::Move), msg(M::Move), msg(M::PointerLeft)}, {}, 0},
  };
  for (const auto& c : cases) {
    const Outcome out = run(c.steps);
    EXPECT_EQ(out.menus, c.menus) << c.name;
    EXPECT_EQ(out.focus_returns, c.focus_returns) << c.name;
  }
}

}  // namespace
}  // namespace kestal
