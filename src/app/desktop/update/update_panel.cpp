// The update panel: headline, summary, release notes, status with a
// progress bar, and two buttons.
#include <QTextEdit>

#include "app/desktop/update/update_controller.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/overlays/overlay_frame.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/controls/version.hpp"
#include "app/desktop/model/fatal.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/text_view.hpp"

namespace app::desktop {

using platform::Color;
using platform::FontName;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

// Builds the views into a hidden overlay, then records them twice: in update_ui, for the render
// functions, and in the overlay controller's views, for presenting and dismissing. Frames are in
// the modal's coordinates with y growing upwards, so the title sits at 534 and the buttons at 25.
// No render runs here: the texts given stay until the first event or check.
void UpdatePanelController::build_update_panel(WindowActions& actions, OverlayController& overlays, View* content) {
  const AppAssets& assets = actions.assets();
  const Color primary = palette::primary_text;
  const Color secondary = palette::secondary_text;

  const auto [overlay, dimmer] = make_shielded_overlay(content, {0, 0.01, 0.02, 0.7});
  View* modal = add_centred_modal(overlay, {780, 590});
  make_modal_frame(modal, assets);
  make_modal_title(modal, assets.modal_title_band, {54, 492, 672, 86}, QStringLiteral("Software update"),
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
  // A copy is changed and set back, so the editor keeps its other palette colours.
  QPalette pal = editor->palette();
  pal.setColor(QPalette::Text, primary.qt());
  editor->setPalette(pal);
  notes->set_background(Color::clear());
  notes->set_text_container_inset({22, 20});
  notes->set_autoresizing_mask(mask::width);
  editor->setPlainText(QStringLiteral("Release notes will appear here when an update is found."));
  notes->set_text_container_inset({22, 20});

  modal->add_subview(make_box({38, 166, 704, 258}, {0.024, 0.039, 0.058, 1}, palette::panel_border, 1, 1));
  // Three points inside the box on each side, so the border stays visible: 38 + 3 = 41 across, 704
  // - 6 = 698 wide, 258 - 6 = 252 high.
  auto* notes_scroll = new platform::ScrollView({41, 169, 698, 252});
  notes_scroll->set_draws_background(false);
  notes_scroll->set_document_view(notes);
  modal->add_subview(notes_scroll);

  auto* status = make_label(QStringLiteral("Contacting the update service\u2026"), {38, 129, 704, 22}, 12, true,
                            palette::accent_line);
  modal->add_subview(status);
  modal->add_subview(make_fill_box({38, 114, 704, 4}, {0.035, 0.061, 0.086, 1}));
  // Starts empty, over the track added just before it; render_update_look later sets the width to
  // the progress times kProgressBarWidth.
  auto* fill = make_fill_box({38, 114, 0, 4}, palette::accent_line);
  modal->add_subview(fill);
  modal->add_subview(make_label(QStringLiteral("The signed update is verified before installation."), {38, 77, 420, 20},
                                10.5, false, secondary));

  // The close cross runs the same close, so either way the updater drops the offer and the
  // listener is told. The callbacks hold a bare `this`: the controller must outlive any click.
  auto* later = make_action_button(
      actions, QStringLiteral("Later"), [this](View*) { close_software_update(); }, {448, 25, 136, 42}, false);
  modal->add_subview(later);
  auto* primary_button = make_action_button(
      actions, QStringLiteral("Check again"), [this](View*) { perform_primary(); }, {594, 25, 148, 42}, true);
  modal->add_subview(primary_button);
  modal->add_subview(make_close_button(actions, [this](View*) { close_software_update(); }, {740, 546, 26, 26}));

  overlay->set_hidden(true);
  content->add_subview(overlay);

  // A second build would point update_ui and the overlay's views at another panel while the first
  // still lay in the content.
  if (update_ui) fatal("update UI is built once");
  // Filled by position, so the order must match UpdateUi's fields: primary button before
  // secondary. The two share a type, and swapping them would still compile.
  update_ui = UpdateUi{overlay, dimmer, modal, headline, summary, notes, status, fill, primary_button, later, {}};
  OverlayViews& o = overlays.views(OverlayKind::Update);
  o.overlay.set(overlay);
  o.dimmer.set(dimmer);
  o.modal.set(modal);
}

}  // namespace app::desktop
