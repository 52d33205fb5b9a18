// What the friends panel's buttons do: opening and closing the panel, the
// conversations opened, closed and written to, and what a new session or a
// sign-out forgets of the lists.
#include "app/desktop/social/social_controller.hpp"

#include "app/desktop/model/chat_window_model.hpp"

namespace app::desktop {

void SocialController::toggle_friends() {
  const OverlayViews& o = overlays_.views(OverlayKind::Friends);
  if (!o.overlay) return;
  if (!o.overlay->hidden()) return close_friends();
  if (overlays_.any_visible() || !o.dimmer || !o.modal) return;
  // The panel always opens on its list, and the list is drawn afresh.
  show_list_face();
  changes_.publish(model_.social().close_conversation());
  overlays_.present(OverlayKind::Friends, false);
}

void SocialController::close_friends() {
  const OverlayViews& o = overlays_.views(OverlayKind::Friends);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  connection_.stop_progress();
  overlays_.dismiss(OverlayKind::Friends, false);
}

void SocialController::open_conversation(const chat::WhisperPartner& partner) {
  changes_.publish(model_.social().open_conversation(partner));
}

void SocialController::open_whisper(const platform::View* row) {
  if (!row) return;
  const std::optional<chat::PartnerKey> key = whisper_row_key(row->tag());
  if (!key) return;
  // A copy: opening may change the partners.
  if (const chat::WhisperPartner* partner = model_.social().conversation_partner(*key))
    open_conversation(chat::WhisperPartner(*partner));
}

void SocialController::message_friend(const platform::View* row) {
  if (!row || row->tag() < 0) return;
  const std::vector<chat::ChatFriend>& friends = model_.social().friends();
  // The friend's conversation is keyed by who she is, not by her name.
  if (std::size_t(row->tag()) >= friends.size()) return;
  const chat::ChatFriend& f = friends[std::size_t(row->tag())];
  chat::WhisperPartner partner;
  partner.key = f.key;
  partner.name = f.name;
  partner.avatar = f.avatar;
  partner.presence_state = f.presence_state;
  open_conversation(partner);
}

void SocialController::close_conversation() { changes_.publish(model_.social().close_conversation()); }

void SocialController::send_conversation_message() {
  platform::TextField* field = conversation_input.get();
  if (!field) return;
  std::optional<ChatWindowModel::WrittenWhisper> written = model_.whisper_to_send(field->text().toStdString());
  if (!written) return;
  if (auto* given_up = std::get_if<chat::ChatEvent::WhisperFailed>(&*written)) {
    // Shown where it was written and then told why it never went, as a
    // whisper the session gives up is.
    field->set_text(QString());
    model_.set_friends_panel_shown(panel_shown());
    const std::string time = clock_.now();
    changes_.publish(model_.apply(chat::ChatEvent::Whisper{given_up->partner, given_up->text, true}, time));
    changes_.publish(model_.apply(chat::ChatEvent(std::move(*given_up)), time));
    return;
  }
  // The text stays in the field until the network thread has the whisper;
  // the whisper comes back as a line of its own.
  if (commands_.send(std::get<connection::ClientCommand::SendWhisper>(std::move(*written))).has_value())
    field->set_text(QString());
}

void SocialController::sign_in_starting() { changes_.publish(model_.social().sign_in_starting()); }

void SocialController::login_page_opened() { model_.social().login_page_opened(); }

bool SocialController::signed_in_as(const std::optional<connection::SignedInAccount>& account) {
  const bool shown = panel_shown();
  SocialChanges changes = model_.social().signed_in_as(account);
  if (changes.empty()) return false;
  changes_.publish(std::move(changes));
  // A hidden list is emptied too, so nothing of the last account waits in
  // it.
  if (!shown) render_friends();
  // A line held for the last account is never sent as another's.
  held_lines_.forget_all();
  if (conversation_input && conversation_input->holds_line()) conversation_input->set_text(QString());
  return true;
}

void SocialController::forget_account() {
  const bool shown = panel_shown();
  changes_.publish(model_.social().forget_account());
  // A hidden list is emptied too, so nothing of the account waits in it.
  if (!shown) render_friends();
  held_lines_.forget_all();
  if (conversation_input) conversation_input->set_text(QString());
}

void SocialController::reset_group_state() {
  // Nothing redraws: the join list reads the groups afresh when it next
  // opens.
  (void)model_.social().reset_groups();
}

}  // namespace app::desktop
