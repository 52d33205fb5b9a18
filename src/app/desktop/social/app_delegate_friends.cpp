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
  // The panel always opens on its list, and the list is drawn afresh.
  if (s.friends_track) {
    platform::stop_animation(s.friends_track.get(), "socialSlide");
    s.friends_track->set_origin({kListFace, 0});
  }
  apply_social_changes(s.social.close_conversation());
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
  apply_social_changes(state_->social.open_conversation(key));
}

std::string AppDelegate::conversation_title(const std::string& key) const {
  const AppDelegateState& s = *state_;
  std::vector<std::string> names;
  for (const auto& [other, lines] : s.social.conversations()) names.push_back(other);
  if (const std::optional<std::string>& open = s.social.open_conversation()) names.push_back(*open);
  for (const chat::ChatFriend& f : s.social.friends()) names.push_back(f.name);
  return conversation_label(key, names);
}

bool AppDelegate::conversation_on_screen(const std::string& key) const {
  return friends_panel_shown() && state_->social.open_conversation() == key;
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
  const std::vector<chat::ChatFriend>& friends = state_->social.friends();
  // The friend's conversation is keyed by the friend's whole name; a copy,
  // as opening it may change the list.
  if (std::size_t(sender->tag()) < friends.size())
    open_conversation(std::string(friends[std::size_t(sender->tag())].name));
}

void AppDelegate::closeConversation(platform::View*) { apply_social_changes(state_->social.close_conversation()); }

void AppDelegate::sendConversationMessage(platform::View*) {
  AppDelegateState& s = *state_;
  const std::optional<std::string> key = s.social.open_conversation();
  platform::TextField* field = s.conversation_input.get();
  if (!key || !field) return;
  const std::string typed = field->text().toStdString();
  const std::string text(chat::trim_white_space(typed));
  if (text.empty() || !s.model.connected()) return;
  const std::optional<chat::WhisperTarget> sender = s.social.conversation_sender(*key);
  std::optional<chat::WhisperTarget> target;
  {
    const auto tabs = s.model.tabs();
    target = whisper_target(*key, sender, *tabs, s.social.friends());
  }
  // The text stays in the field until the network thread has the whisper;
  // the whisper comes back as a line of its own.
  if (send_command(connection::ClientCommand::SendWhisper{*key, text, std::move(*target)})) field->set_text(QString());
}

void AppDelegate::apply_whisper_event(chat::ChatEvent event) {
  if (const auto* failed = event.as<chat::ChatEvent::WhisperFailed>()) {
    // The label as the whisper went out, number and all: it names whom the
    // user meant.
    append_transcript_entry(std::nullopt,
                            TranscriptBody::Error{"whisper to " + failed->peer + " failed: " + failed->reason});
    return;
  }
  if (!event.as<chat::ChatEvent::Whisper>()) return;
  apply_social_changes(state_->social.apply(std::move(event), format_receive_time(), friends_panel_shown()));
}

void AppDelegate::apply_friends_event(std::vector<chat::ChatFriend> friends) {
  apply_social_changes(
      state_->social.apply(chat::ChatEvent{chat::ChatEvent::Friends{std::move(friends)}}, {}, friends_panel_shown()));
}

}  // namespace app::desktop
