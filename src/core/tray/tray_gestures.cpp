/*
 * Turns notification-area messages into mouse events to post and requests to open the menu. A
 * fixed table says what each message does and which later message may repeat it. The state
 * remembers the last message that opened a menu, whether its repeat has arrived and whether the
 * menu is still up. The caller must report the closing after each menu it opens; until then no
 * other message opens one.
 */
#include "tray/tray_gestures.h"

namespace kestal {
namespace {

using Kind = TrayMouseEvent::Kind;
using Button = TrayMouseEvent::Button;
using State = TrayMouseEvent::State;

// One table line; an empty `post` or `opens` means the message does not lead to that action.
struct Row {
  TrayMessage message;
  std::optional<TrayMouseEvent> post;
  std::optional<MenuSource> opens;
  // The message that reports the same gesture a second time, when Windows sends one.
  std::optional<TrayMessage> partner;
};

TrayMouseEvent mouse(Kind kind, Button button = Button::Left, State state = State::Up) {
  return TrayMouseEvent{kind, button, state, {}, {}};
}

// The table: every mouse message is posted; the left and right releases, a selection and the
// context-menu request open the menu.
const Row rows[] = {
    {TrayMessage::Move, mouse(Kind::Move), std::nullopt, std::nullopt},
    {TrayMessage::LeftDown, mouse(Kind::Click, Button::Left, State::Down), std::nullopt, std::nullopt},
    {TrayMessage::LeftUp, mouse(Kind::Click, Button::Left, State::Up), MenuSource::Mouse, TrayMessage::Select},
    {TrayMessage::LeftDoubleClick, mouse(Kind::DoubleClick, Button::Left, State::Down), std::nullopt, std::nullopt},
    {TrayMessage::RightDown, mouse(Kind::Click, Button::Right, State::Down), std::nullopt, std::nullopt},
    {TrayMessage::RightUp, mouse(Kind::Click, Button::Right, State::Up), MenuSource::Mouse, TrayMessage::ContextMenu},
    {TrayMessage::RightDoubleClick, mouse(Kind::DoubleClick, Button::Right, State::Down), std::nullopt, std::nullopt},
    {TrayMessage::MiddleDown, mouse(Kind::Click, Button::Middle, State::Down), std::nullopt, std::nullopt},
    {TrayMessage::MiddleUp, mouse(Kind::Click, Button::Middle, State::Up), std::nullopt, std::nullopt},
    {TrayMessage::MiddleDoubleClick, mouse(Kind::DoubleClick, Button::Middle, State::Down), std::nullopt,
     std::nullopt},
    {TrayMessage::PointerEntered, mouse(Kind::Enter), std::nullopt, std::nullopt},
    {TrayMessage::PointerLeft, mouse(Kind::Leave), std::nullopt, std::nullopt},
    {TrayMessage::Select, std::nullopt, MenuSource::Mouse, std::nullopt},
    {TrayMessage::KeySelect, std::nullopt, MenuSource::Keyboard, TrayMessage::KeySelect},
    {TrayMessage::ContextMenu, std::nullopt, MenuSource::Keyboard, std::nullopt},
};

const Row& row_of(TrayMessage message) {
  for (const Row& row : rows) {
    if (row.message == message) return row;
  }
  // A message without a row is treated as Move, which is posted but opens no menu.
  return rows[0];
}

}  // namespace

bool TrayGestures::second_report(TrayMessage message, Clock::time_point now) {
  // Only one repeat is swallowed per opening: after LeftUp and its Select, another Select is a
  // gesture of its own. An opener without a partner never matches here.
  if (partner_seen_ || !last_opener_ || row_of(*last_opener_).partner != message) return false;
  // While the menu is up a repeat counts however late it comes; the window applies only from the
  // moment the menu closed.
  if (!open_source_ && now - opener_done_ > pair_window_) return false;
  partner_seen_ = true;
  return true;
}

TrayGesture TrayGestures::on_message(TrayMessage message, TrayMouseEvent::Point at, Clock::time_point now) {
  const Row& row = row_of(message);
  TrayGesture gesture;
  if (row.post) {
    gesture.post = row.post;
    gesture.post->position = at;
  }
  // The event is already filled in, so a message that may not open the menu is still posted.
  if (!row.opens || second_report(message, now)) return gesture;
  // A menu is up already (this message came through its loop): one menu at a time.
  if (open_source_) return gesture;
  last_opener_ = message;
  // With no partner to wait for, the repeat counts as already seen.
  partner_seen_ = !row.partner;
  open_source_ = row.opens;
  opener_done_ = now;
  gesture.open_menu = row.opens;
  return gesture;
}

bool TrayGestures::menu_closed(bool chosen, Clock::time_point now) {
  const auto source = open_source_;
  open_source_.reset();
  // Restarts the window at the closing, because a repeat held up by a long-open menu may arrive
  // only now.
  opener_done_ = now;
  // `source` was copied before the reset; if no menu was open it is empty and the result is false.
  return source == MenuSource::Keyboard && !chosen;
}

}  // namespace kestal
