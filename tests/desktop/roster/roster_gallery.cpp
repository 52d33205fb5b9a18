/*
 * Builds a real delegate and window around a hand-filled state, without a connection, and saves
 * three pictures of the roster. The assets go into the state before the delegate takes it over,
 * and the views are built before the sample channel is put into the model. The explicit render and
 * reload calls then bring the views in line with that model. Each later picture changes the same
 * window further, so the order of the shots matters, and each is taken only after the event loop
 * has had time to run.
 */
#include "roster_gallery.hpp"

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/shell/construction.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "app/platform/animation.hpp"

using namespace app::desktop;

namespace {

// Runs the event loop for at least 200 ms (40 rounds of 5 ms), so that posted events, layouts and
// short timers are done before a grab.
void settle() {
  for (int i = 0; i < 40; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QTest::qWait(5);
  }
}

// RGB888 drops the alpha channel. PNG is lossless, so the 9, on Qt's quality scale of 0 to 100,
// affects file size and not the pixels.
bool save(const QImage& image, const QString& path) {
  return image.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 9);
}

// Thirty members as a channel sorts them, with every presence state, clan
// tags, a member without a portrait and one without a name.
std::vector<chat::ChatUser> sample_members() {
  const char* names[] = {"Abathur#1123",  "Alarak#2207",   "Artanis#1901",  "Blaze#3310",    "Dehaka#4402",
                         "Fenix#5519",    "Gabriel#6021",  "Horner#7734",   "Izsha#8810",    "Jim#9921",
                         "Karax#1034",    "Kerrigan#2245", "Lasarra#3357",  "Mengsk#4468",   "Mira#5579",
                         "Nova#6680",     "Raszagal#7791", "Rory#8802",     "Selendis#9913", "Stetmann#1024",
                         "Stukov#2135",   "Swann#3246",    "Tassadar#4357", "Tosh#5468",     "Tychus#6579",
                         "Valerian#7680", "Vorazun#8791",  "Warfield#9802", "Zagara#1913"};
  std::vector<chat::ChatUser> out;
  std::uint32_t id = 10;
  for (const char* name : names) {
    chat::ChatUser u;
    u.id = id++;
    u.name = name;
    // The fields follow from the id, so each run draws the same members: id 12 gets state 0,
    // presence id 7012 and image {12, 12}, while ids 14, 21, 28 and 35 get no avatar.
    u.presence_state = chat::PresenceState(u.id % 6);
    if (u.id % 5 == 0) u.clan_tag = "TL";
    if (u.id % 3 == 0) u.presence_id = 7000 + u.id;
    if (u.id % 7 != 0) u.avatar = chat::ImageTableEntry{std::uint16_t(u.id % 17), std::uint16_t(u.id % 36)};
    out.push_back(std::move(u));
  }
  chat::ChatUser nameless;
  nameless.id = 4711;
  nameless.presence_state = chat::PresenceState::Unknown;
  out.push_back(nameless);
  return out;
}

}  // namespace

bool draw_roster_shots(const QString& images, const QString& out) {
  // Set before any view exists, so that no shot catches a half-finished animation.
  app::platform::set_instant_animations(true);
  SettingsDefaults defaults(out + "/.roster-gallery-settings.conf");
  auto state = std::make_unique<AppDelegateState>();
  state->assets = load_assets({(images + "/..").toStdString(), "/nonexistent", std::nullopt});
  *state->portraits.borrow_mut() =
      load_portrait_atlases({(images + "/portrait-atlases").toStdString(), "/nonexistent", std::nullopt});
  AppDelegate delegate(std::move(state), defaults);
  // `state` is empty after the move; from here on the state is reached through the delegate.
  AppDelegateState& s = delegate.state();
  auto* window = new ModalWindow(&delegate, {1180, 780});
  build_chat_area(delegate, window->content_view());
  s.window.set(window);
  // The chat normally appears once connected; nothing connects here, so it is made visible by
  // hand.
  delegate.chat().chat_chrome->set_hidden(false);
  delegate.chat().chat_chrome->set_alpha(1);
  ChannelTab tab = joining_channel_tab(chat::ChatChannel::Public{1033}, "General", "7:42 PM");
  tab.slot = 0;
  tab.roster_complete = true;
  tab.members = sample_members();
  *s.model.edit_tabs() = {std::move(tab)};
  window->show();
  delegate.chat().render_tabs();
  delegate.chat().update_header();
  delegate.chat().render_transcript(false);
  delegate.roster().reload_roster();
  delegate.roster().roster_scroll_view->scroll_to({0, 0});
  settle();
  app::platform::View* content = window->content_view();
  // The roster column with the chat panel's right edge.
  const QRect column(620, 0, 560, 780);
  bool ok = save(content->grab(column).toImage(), out + "/roster.png");

  // A row selected and its card beside it.
  delegate.roster().roster->select_row(3);
  settle();
  if (auto* row = delegate.roster().roster->row_view(2)) {
    PendingTooltip card;
    card.member = (*s.model.tabs())[0].members[2];
    card.channel_name = "General";
    // The anchor is given in the content view's coordinates, not the row's own.
    card.anchor = row->convert_to(row->bounds(), content);
    card.kind = TooltipKind::RosterRow;
    delegate.roster().build_roster_tooltip(std::move(card));
  }
  settle();
  // Wider, so the card beside the row shows whole.
  ok = save(content->grab(QRect(440, 0, 740, 780)).toImage(), out + "/roster-card.png") && ok;
  // Otherwise the card could still be in the filtered shot.
  delegate.roster().hide_roster_tooltip();

  delegate.roster().roster->setFocus();
  delegate.roster().type_filter(QStringLiteral("ra"));
  settle();
  // `save` stands before `&& ok`, so an earlier failure does not skip this picture yet still makes
  // the result false.
  ok = save(content->grab(column).toImage(), out + "/roster-filtered.png") && ok;

  // The window goes while the delegate it was given is still alive.
  delete window;
  QFile::remove(out + "/.roster-gallery-settings.conf");
  return ok;
}
