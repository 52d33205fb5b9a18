/*
 * Drives a launched window's settings panel through a fixed run of pictures. Sample blocked
 * accounts go in through a fresh event queue and one pump tick, then the panel is opened and its
 * pages are chosen by tag. Hovering is imitated by sending Qt enter and leave events straight to a
 * widget, so the real pointer plays no part.
 */
#include "settings_gallery.hpp"

#include <QApplication>
#include <QEnterEvent>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/settings/help_bubble.hpp"
#include "app/desktop/settings/settings_controls.hpp"

using namespace app::desktop;

namespace {

// The first hover button of `key` under `root`.
HoverButton* find_hover_button(app::platform::View* root, int key) {
  for (app::platform::View* v : root->subviews()) {
    if (auto* b = dynamic_cast<HoverButton*>(v); b && b->key() == key) return b;
    if (HoverButton* found = find_hover_button(v, key)) return found;
  }
  return nullptr;
}

void point_at(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(w, &e);
}

void away_from(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

}  // namespace

bool draw_settings_shots(AppDelegate& delegate, const std::function<bool(const QString&)>& shoot) {
  // The events take the pump's own way in, as the network thread sends them.
  auto [events, receiver] = app::connection::thread_queue<app::connection::ClientEvent>();
  *delegate.state().events.borrow_mut() = std::move(receiver);
  (void)events.send(app::connection::ClientEvent::Chat{chat::ChatEvent::BlockedAccounts{{
      {"Arclight", "Arclight Vance", 40211873},
      {"Brine", std::nullopt, 3310021},
      {"Kestrel", "Kestrel Ames", 2290114},
      {"Account #771203", std::nullopt, 771203},
      {"Nocturne", "Nocturne Hale of the Outer Reaches Survey and Expedition Fleet", 1180452},
      {"Quill", std::nullopt, 93388},
      {"Tamsin", "Tamsin Rook", 61902},
  }}});
  // The tick must follow the send, because it takes the queued list out to the Privacy page.
  delegate.pump().tick();
  delegate.settings().request_settings();
  app::platform::View* modal = delegate.overlays().views(OverlayKind::Settings).modal.get();
  if (!modal) return false;
  auto page = [&](int tag) {
    app::platform::View sender;
    sender.set_tag(tag);
    delegate.settings().select_page(sender.tag());
  };

  bool ok = shoot("settings-appearance");
  HoverButton* tile = find_hover_button(modal, 12);
  if (tile) point_at(tile);
  // `shoot` stands before `&&`, so an earlier failure does not skip the later pictures.
  ok = shoot("settings-help-bubble") && ok;
  if (tile) away_from(tile);
  page(1);
  ok = shoot("settings-chat") && ok;
  page(2);
  ok = shoot("settings-privacy") && ok;
  // The panel reopens on the page last shown, so Appearance is put back before closing.
  page(0);
  delegate.settings().close_settings();
  return ok;
}
