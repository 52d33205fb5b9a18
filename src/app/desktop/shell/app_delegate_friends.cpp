// The friends panel and its whisper conversations: opening and closing the
// panel, the slide between its list and a conversation, whispers filed and
// sent.
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "chat/white_space.hpp"

namespace app::desktop {

void AppDelegate::toggleFriends(platform::View*) {
  AppDelegateState& s = *state_;
  const OverlayViews& o = overlays_.views(OverlayKind::Friends);
  if (!o.overlay) return;
  if (!o.overlay->hidden()) return close_friends();
  if (any_overlay_visible() || !o.dimmer || !o.modal) return;
  // The panel always opens on its list, and the list is drawn afresh.
  social_.show_list_face();
  apply_social_changes(s.model.social().close_conversation());
  present_overlay(OverlayKind::Friends, false);
}

void AppDelegate::closeFriends(platform::View*) { close_friends(); }

void AppDelegate::close_friends() {
  const OverlayViews& o = overlays_.views(OverlayKind::Friends);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  connection().stop_progress();
  dismiss_overlay(OverlayKind::Friends, false);
}

void AppDelegate::open_conversation(const chat::WhisperPartner& partner) {
  apply_social_changes(state_->model.social().open_conversation(partner));
}

void AppDelegate::render_friends() { social_.render_friends(); }

void AppDelegate::update_friends_online_count() { social_.update_friends_online_count(); }

void AppDelegate::animate_social_group(bool animated) { social_.animate_social_group(animated); }

PointerButton* AppDelegate::build_social_group_header(const QString& title, std::size_t count, int tag, double width) {
  return social_.build_social_group_header(title, count, tag, width);
}

void AppDelegate::toggleSocialGroup(platform::View* sender) {
  social_.toggle_social_group(sender ? sender->tag() : -1);
}

void AppDelegate::slide_social_panel(bool to_conversation) { social_.slide_social_panel(to_conversation); }

void AppDelegate::render_conversation(bool from_the_end) { social_.render_conversation(from_the_end); }

void AppDelegate::openWhisper(platform::View* sender) {
  if (!sender) return;
  const std::optional<chat::PartnerKey> key = social_.whisper_row_key(sender->tag());
  if (!key) return;
  // A copy: opening may change the partners.
  if (const chat::WhisperPartner* partner = state_->model.social().conversation_partner(*key))
    open_conversation(chat::WhisperPartner(*partner));
}

void AppDelegate::messageFriend(platform::View* sender) {
  if (!sender || sender->tag() < 0) return;
  const std::vector<chat::ChatFriend>& friends = state_->model.social().friends();
  // The friend's conversation is keyed by who she is, not by her name.
  if (std::size_t(sender->tag()) >= friends.size()) return;
  const chat::ChatFriend& f = friends[std::size_t(sender->tag())];
  chat::WhisperPartner partner;
  partner.key = f.key;
  partner.name = f.name;
  partner.avatar = f.avatar;
  partner.presence_state = f.presence_state;
  open_conversation(partner);
}

void AppDelegate::closeConversation(platform::View*) {
  apply_social_changes(state_->model.social().close_conversation());
}

void AppDelegate::sendConversationMessage(platform::View*) {
  AppDelegateState& s = *state_;
  const std::optional<chat::PartnerKey> key = s.model.social().open_conversation();
  platform::TextField* field = social_.conversation_input.get();
  if (!key || !field) return;
  const std::string typed = field->text().toStdString();
  const std::string text(chat::trim_white_space(typed));
  if (text.empty() || !s.model.connected()) return;
  const chat::WhisperPartner* open = s.model.social().conversation_partner(*key);
  if (!open) return;
  const chat::WhisperPartner partner = *open;
  chat::WhisperTarget target = whisper_target(partner, s.model.social().friends());
  // The text stays in the field until the network thread has the whisper;
  // the whisper comes back as a line of its own.
  if (send_command(connection::ClientCommand::SendWhisper{partner, text, std::move(target)}))
    field->set_text(QString());
}

}  // namespace app::desktop
