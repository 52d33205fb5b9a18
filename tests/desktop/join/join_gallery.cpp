/*
 * Gives a launched app a made-up connected session and takes three pictures of it, one after
 * another. The stage and the first tab are written straight into the model, while the rest arrives
 * as chat events through a queue whose receiving end is put into the delegate's state. Events only
 * wait in that queue until the pump ticks, so each batch is sent, then ticked, then photographed.
 */
#include "join_gallery.hpp"

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"

using namespace app::desktop;
using app::connection::ClientEvent;
using chat::ChatEvent;

namespace {

ChatEvent::GroupUpdate group(std::uint32_t id, std::string name, bool member, std::uint8_t kind, std::uint8_t category,
                             bool is_private = false) {
  return {std::move(name), id, is_private, member, kind, category};
}

}  // namespace

bool draw_join_shots(AppDelegate& delegate, const std::function<bool(const QString&)>& shoot) {
  AppDelegateState& s = delegate.state();
  // The events take the pump's own way in, as the network thread sends them.
  auto [events, receiver] = app::connection::thread_queue<ClientEvent>();
  *s.events.borrow_mut() = std::move(receiver);
  // Sending only queues the event; a later tick() has to take it in before a picture can show it.
  auto chat = [&](ChatEvent e) { (void)events.send(ClientEvent::Chat{std::move(e)}); };
  s.model.set_stage(app::connection::ConnectionStage::Connected);
  {
    // The inner block ends this edit handle's life before the roster and header are refreshed
    // below.
    auto tabs = s.model.edit_tabs();
    ChannelTab& general = tabs->front();
    general.slot = 0;
    // The same number as the user's id below, tying the tab's local member to its single roster
    // entry.
    general.local_member = 7;
    chat::ChatUser me;
    me.id = 7;
    me.name = "Nova#1187";
    me.clan_tag = "GHST";
    me.presence_state = chat::PresenceState::Available;
    general.members = {me};
    general.roster_complete = true;
  }
  delegate.roster().reload_roster();
  delegate.chat().update_header();
  chat(ChatEvent::ConferenceDescriptions{{1027, 1028, 1031}, false});
  chat(ChatEvent::ConferenceDescriptions{{1033, 1034}, true});
  chat(group(5322, "<HEX> Hexfield Academy", true, 1, 7));
  chat(group(8150, "<VOID> Voidline", true, 2, 0));
  delegate.pump().tick();

  // A search for "star": the typed channel, the communities found and the
  // Battle.net channel whose name holds the text.
  delegate.join().begin_join();
  delegate.join().join_field->set_text(QStringLiteral("star"));
  delegate.join().text_did_change(delegate.join().join_field.get());
  chat(ChatEvent::GroupSearchResults{{41, 42, 43, 44}});
  chat(group(41, "Starlight Barcraft", false, 1, 2));
  chat(group(42, "<STAR> Stargazers", false, 2, 0));
  chat(group(43, "Starport Coaching", false, 1, 4, true));
  chat(group(44, "Star League Europe", false, 1, 10));
  delegate.pump().tick();
  // Set directly, not through a key or click, so the list has to be drawn again before the
  // picture.
  delegate.join().join_selection = 1;
  delegate.join().render_join_list();
  bool ok = shoot(QStringLiteral("join-search"));
  delegate.join().close_join_channel();

  // Three invitations, two of them named by their groups' details.
  chat(ChatEvent::GroupInvitation{6012});
  chat(ChatEvent::GroupInvitation{6013});
  chat(ChatEvent::GroupInvitation{6014});
  chat(group(6012, "<AURA> Aurora Ascent", false, 1, 1));
  chat(group(6014, "Tarsonis Shoutcasters", false, 1, 8));
  delegate.pump().tick();
  // shoot() stands left of the && so that this picture is still taken after an earlier one failed.
  ok = shoot(QStringLiteral("toasts")) && ok;
  delegate.toasts().clear_invitations();

  delegate.account_menu().toggle();
  ok = shoot(QStringLiteral("account-menu-connected")) && ok;
  delegate.account_menu().hide();
  return ok;
}
