// The update panel: headline, summary, release notes, status with a
// progress bar, and two buttons.
#include <QTextEdit>

#include "app/desktop/app_delegate.hpp"
#include "app/desktop/builders.hpp"
#include "app/desktop/construction.hpp"
#include "app/desktop/modal_window.hpp"
#include "app/desktop/version.hpp"

namespace app::desktop {

using platform::Color;
using platform::FontName;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

// Builds the panel hidden over `content` and leaves its views in the delegate's state, in
// update_ui and in the Update overlay's slots. The buttons carry actions for the delegate instead
// of callbacks. Nothing is rendered here, so the texts given below stand until the panel is first
// drawn for a stage.
void build_update_panel(AppDelegate& delegate, View* content) {
  AppDelegateState& s = delegate.state();
  const Rect bounds = content->bounds();
  const Color primary{0.84, 0.88, 0.94, 1};
  const Color secondary{0.49, 0.56, 0.66, 1};

  // Takes the content's present size, and the fill mask keeps it covering the content when that is
  // resized; the dimmer follows the overlay the same way.
  auto* overlay = new ModalShield(bounds);
  overlay->set_autoresizing_mask(mask::fill);
  auto* dimmer = make_fill_box(overlay->bounds(), {0, 0.01, 0.02, 0.7});
  dimmer->set_autoresizing_mask(mask::fill);
  overlay->add_subview(dimmer);

  // Half the spare room goes on each side: in a content of 1280 by 800 the modal starts at (250,
  // 105). A content smaller than 780 by 590 gives a negative origin, and the modal's edges lie
  // outside it.
  auto* modal = new View({(bounds.width - 780) / 2, (bounds.height - 590) / 2, 780, 590});
  modal->set_autoresizing_mask(mask::centred);
  // In the overlay before it is dressed: its frame's shadow and glows
  // lie beside it there.
  overlay->add_subview(modal);
  make_modal_frame(modal, s.assets);
  make_modal_title(modal, s.assets.modal_title_band, {54, 492, 672, 86}, QStringLiteral("Software update"),
                   {150, 534, 480, 30}, 22);

  auto* headline = make_label(QStringLiteral("Checking for updates\u2026"), {38, 473, 704, 30}, 19, true, primary);
  headline->set_alignment(platform::TextAlignment::Center);
  modal->add_subview(headline);
  auto* summary = make_label(QStringLiteral("Installed %1").arg(QString::fromLatin1(application_version())),
                             {38, 444, 704, 24}, 12, false, secondary);
  summary->set_alignment(platform::TextAlignment::Center);
  modal->add_subview(summary);

  auto* notes = new platform::TextView({0, 0, 680, 248});
  QTextEdit* editor = notes->editor();
  editor->document()->setDefaultFont(platform::font(FontName::RavovureDarive, 12));
  // The palette is copied, given the one text colour and set back; changing the copy alone would
  // leave the editor as it was.
  QPalette pal = editor->palette();
  pal.setColor(QPalette::Text, primary.qt());
  editor->setPalette(pal);
  notes->set_background(Color::clear());
  notes->set_text_container_inset({22, 20});
  notes->set_autoresizing_mask(mask::width);
  editor->setPlainText(QStringLiteral("Release notes will appear here when an update is found."));
  notes->set_text_container_inset({22, 20});

  auto* notes_box = make_fill_box({38, 166, 704, 258}, {0.024, 0.039, 0.058, 1});
  notes_box->set_border_color({0.08, 0.31, 0.47, 0.85});
  notes_box->set_border_width(1);
  notes_box->set_corner_radius(1);
  modal->add_subview(notes_box);
  // Lies over the box, inset by three points on every side, so the one-point border is not
  // covered: the box spans 38 to 742 across, the scroll view 41 to 739.
  auto* notes_scroll = new platform::ScrollView({41, 169, 698, 252});
  notes_scroll->set_draws_background(false);
  notes_scroll->set_document_view(notes);
  modal->add_subview(notes_scroll);

  auto* status = make_label(QStringLiteral("Contacting the update service\u2026"), {38, 129, 704, 22}, 12, true,
                            {0.2, 0.66, 0.94, 1});
  modal->add_subview(status);
  modal->add_subview(make_fill_box({38, 114, 704, 4}, {0.035, 0.061, 0.086, 1}));
  // Shares the track's origin and height but has no width yet, so the bar reads as empty; it is
  // added after the track to lie on top of it.
  auto* fill = make_fill_box({38, 114, 0, 4}, {0.2, 0.66, 0.94, 1});
  modal->add_subview(fill);
  modal->add_subview(make_label(QStringLiteral("The signed update is verified before installation."),
                                {38, 77, 420, 20}, 10.5, false, secondary));

  // "Later" and the close cross below send the same action, so the panel has one way of closing
  // whichever is clicked.
  auto* later = make_action_button(delegate, QStringLiteral("Later"), Action::closeSoftwareUpdate,
                                   {448, 25, 136, 42}, false);
  modal->add_subview(later);
  auto* primary_button = make_action_button(delegate, QStringLiteral("Check again"),
                                            Action::performSoftwareUpdatePrimary, {594, 25, 148, 42}, true);
  modal->add_subview(primary_button);
  auto* close = new PointerButton(QStringLiteral("\u00D7"), &delegate, Action::closeSoftwareUpdate);
  close->set_frame({740, 546, 26, 26});
  close->set_bordered(false);
  close->set_title_font(platform::font(FontName::EurostileBold, 18));
  close->set_content_tint(primary);
  modal->add_subview(close);

  // Hidden before it joins the content, so the panel does not show until it is presented.
  overlay->set_hidden(true);
  content->add_subview(overlay);

  // The state holds a single panel; a second build would redirect it to new views and leave the
  // first ones in the content.
  if (s.update_ui) fatal("update UI is built once");
  // The values go in by position, in the order of UpdateUi's fields: the primary button, then
  // "Later" as the secondary. Both are of one type, so a swap would not be caught when compiling.
  // The last, empty value starts the stage at Idle, the variant's first kind.
  s.update_ui = UpdateUi{overlay, dimmer, modal, headline, summary, notes, status, fill, primary_button, later, {}};
  OverlayViews& o = s.overlay(OverlayKind::Update);
  o.overlay.set(overlay);
  o.dimmer.set(dimmer);
  o.modal.set(modal);
}

}  // namespace app::desktop
