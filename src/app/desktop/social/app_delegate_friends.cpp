// The friends panel and its whisper conversations: opening and closing the
// panel, the slide between its list and a conversation, whispers filed and
// sent.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/platform/animation.hpp"
#include "chat/white_space.hpp"

namespace app::desktop {

namespace {

// The track's two faces.
constexpr double kListFace = 0;
constexpr double kConversationFace = -400;
// The slide paints the track behind both pages so nothing shows through.
const platform::Color kSlideBackground{0.004, 0.026, 0.058, 0.985};

}  // namespace

void AppDelegate::toggleFriends(platform::View*) {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::Friends);
  if (!o.overlay) return;
  if (!o.overlay->hidden()) return close_friends();
  if (any_overlay_visible() || !o.dimmer || !o.modal) return;
  // The panel always opens on its list.
  *s.open_conversation.borrow_mut() = std::nullopt;
  if (s.friends_track) {
    platform::stop_animation(s.friends_track.get(), "socialSlide");
    s.friends_track->set_origin({kListFace, 0});
  }
  render_friends();
  present_overlay(OverlayKind::Friends, false);
}

void AppDelegate::closeFriends(platform::View*) { close_friends(); }

void AppDelegate::close_friends() {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::Friends);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  connection().stop_progress();
  dismiss_overlay(OverlayKind::Friends, false);
}

void AppDelegate::open_conversation(const std::string& key) {
  AppDelegateState& s = *state_;
  *s.open_conversation.borrow_mut() = key;
  s.unread_whispers.borrow_mut()->erase(key);
  render_conversation(true);
  if (s.window && s.conversation_input) s.conversation_input->focus();
  slide_social_panel(true);
}

std::string AppDelegate::conversation_title(const std::string& key) const {
  const AppDelegateState& s = *state_;
  std::vector<std::string> names;
  for (const auto& [other, lines] : *s.conversations.borrow()) names.push_back(other);
  if (const std::optional<std::string> open = *s.open_conversation.borrow()) names.push_back(*open);
  for (const chat::ChatFriend& f : *s.friends.borrow()) names.push_back(f.name);
  return conversation_label(key, names);
}

bool AppDelegate::conversation_on_screen(const std::string& key) const {
  const AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::Friends);
  return o.overlay && !o.overlay->hidden() && *s.open_conversation.borrow() == key;
}

void AppDelegate::slide_social_panel(bool to_conversation) {
  platform::View* track = state_->friends_track.get();
  if (!track) return;
  const double target = to_conversation ? kConversationFace : kListFace;
  const double from = track->frame().x;
  if (std::abs(from - target) < 0.5) return;
  auto* box = dynamic_cast<platform::Box*>(track);
  if (box) box->set_fill(kSlideBackground);
  QPointer<platform::View> held(track);
  platform::animate_value(
      track, "socialSlide", 0.26, from - target, 0,
      [held, target](double offset) {
        if (held) held->set_origin({target + offset, 0});
      },
      [held] {
        if (auto* b = dynamic_cast<platform::Box*>(held.data())) b->set_fill(platform::Color::clear());
      });
}

void AppDelegate::openWhisper(platform::View* sender) {
  if (!sender || sender->tag() < 0) return;
  std::optional<std::string> key;
  {
    const auto keys = state_->whisper_row_keys.borrow();
    if (std::size_t(sender->tag()) < keys->size()) key = (*keys)[std::size_t(sender->tag())];
  }
  if (key) open_conversation(*key);
}

void AppDelegate::messageFriend(platform::View* sender) {
  if (!sender || sender->tag() < 0) return;
  std::optional<std::string> key;
  {
    const auto friends = state_->friends.borrow();
    // The friend's conversation is keyed by the friend's whole name.
    if (std::size_t(sender->tag()) < friends->size()) key = (*friends)[std::size_t(sender->tag())].name;
  }
  if (key) open_conversation(*key);
}

void AppDelegate::closeConversation(platform::View*) {
  *state_->open_conversation.borrow_mut() = std::nullopt;
  render_friends();
  slide_social_panel(false);
}

void AppDelegate::sendConversationMessage(platform::View*) {
  AppDelegateState& s = *state_;
  const std::optional<std::string> key = *s.open_conversation.borrow();
  platform::TextField* field = s.conversation_input.get();
  if (!key || !field) return;
  const std::string typed = field->text().toStdString();
  const std::string text(chat::trim_white_space(typed));
  if (text.empty() || s.stage != connection::ConnectionStage::Connected) return;
  std::optional<chat::WhisperTarget> sender;
  {
    const auto senders = s.conversation_senders.borrow();
    if (const auto it = senders->find(*key); it != senders->end()) sender = it->second;
  }
  std::optional<chat::WhisperTarget> target;
  {
    const auto tabs = s.tabs.borrow();
    const auto friends = s.friends.borrow();
    target = whisper_target(*key, sender, *tabs, *friends);
  }
  // The text stays in the field until the network thread has the whisper;
  // the whisper comes back as a line of its own.
  if (send_command(connection::ClientCommand::SendWhisper{*key, text, std::move(*target)})) field->set_text(QString());
}

void AppDelegate::apply_whisper_event(chat::ChatEvent event) {
  AppDelegateState& s = *state_;
  if (const auto* failed = event.as<chat::ChatEvent::WhisperFailed>()) {
    // The label as the whisper went out, number and all: it names whom the
    // user meant.
    append_transcript_entry(std::nullopt,
                            TranscriptBody::Error{"whisper to " + failed->peer + " failed: " + failed->reason});
    return;
  }
  const auto* whisper = event.as<chat::ChatEvent::Whisper>();
  if (!whisper) return;
  const std::optional<std::string> open = *s.open_conversation.borrow();
  // A line is seen only when its conversation is on screen: an open one
  // behind a closed panel is not.
  const std::optional<std::string> on_screen =
      open && conversation_on_screen(*open) ? open : std::optional<std::string>();
  std::string key;
  {
    auto conversations = s.conversations.borrow_mut();
    auto unread = s.unread_whispers.borrow_mut();
    key = file_whisper(*conversations, *unread, on_screen, whisper->peer,
                       {format_receive_time(), whisper->text, whisper->outgoing});
  }
  if (whisper->sender) s.conversation_senders.borrow_mut()->insert_or_assign(key, *whisper->sender);
  if (open == key) render_conversation();
  const OverlayViews& o = s.overlay(OverlayKind::Friends);
  if (o.overlay && !o.overlay->hidden()) render_friends();
}

void AppDelegate::apply_friends_event(std::vector<chat::ChatFriend> friends) {
  AppDelegateState& s = *state_;
  {
    auto held = s.friends.borrow_mut();
    // Presence echoes that change nothing redraw nothing.
    if (*held == friends) return;
    *held = std::move(friends);
  }
  update_friends_online_count();
  const OverlayViews& o = s.overlay(OverlayKind::Friends);
  if (o.overlay && !o.overlay->hidden()) render_friends();
}

}  // namespace app::desktop
