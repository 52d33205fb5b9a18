/*
 * Turns the connection stage and the user's own member in the current tab into the account menu's
 * texts, without keeping any state.
 */
#include "app/desktop/account/account_status.hpp"

#include "app/desktop/controls/palette.hpp"
#include "app/desktop/controls/text_style.hpp"

namespace app::desktop {

AccountMenuText account_menu_text(connection::ConnectionStage stage, const ChannelTab* current) {
  using connection::ConnectionStage;
  const chat::ChatUser* me = local_user(current);
  AccountMenuText text;
  text.name = me ? QString::fromStdString(me->visible_name()) : QStringLiteral("YOUR BATTLE.NET ACCOUNT");
  // Signing out is offered at the Connected stage alone, so it stays disabled while a connection
  // is still being made.
  text.sign_out_enabled = stage == ConnectionStage::Connected;
  if (stage == ConnectionStage::Offline) {
    text.status = QStringLiteral("Offline");
    text.status_color = palette::secondary_text;
  } else if (stage != ConnectionStage::Connected) {
    text.status = QStringLiteral("Connecting\u2026");
    text.status_color = palette::accent_text;
  } else {
    const PresenceStyle presence = presence_style(me ? me->presence_state : chat::PresenceState::Unknown);
    // The tab's name is read only when a member was found, which keeps a null tab from being
    // dereferenced here.
    const QString where = me ? QString::fromStdString(current->name) : QStringLiteral("Battle.net");
    text.status = QStringLiteral("%1  \u00B7  %2").arg(QString::fromUtf8(presence.word), where);
    text.status_color = presence.color;
  }
  return text;
}

}  // namespace app::desktop
