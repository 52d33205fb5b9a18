// The join dialog: a search field over the list of channels and groups.
#include "app/desktop/join/join_controller.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/overlays/overlay_frame.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"

namespace app::desktop {

using platform::Rect;
using platform::View;
namespace mask = platform::mask;

void JoinController::build_join_dialog(WindowActions& actions, OverlayController& overlays, View* content) {
  const AppAssets& assets = actions.assets();
  auto* overlay = new View(content->bounds());
  overlay->set_autoresizing_mask(mask::fill);
  auto* dimmer = make_backdrop_button(actions, overlay->bounds(), [this](View*) { close_join_channel(); });
  overlay->add_subview(dimmer);

  // Frames count y upwards from the bottom of the modal: the list spans 84 to 440, the search
  // field's surround 458 to 506 and the title band 518 to 574 of 580. A width of 584 leaves 28
  // points at either side.
  View* modal = add_centred_modal(overlay, {640, 580});
  make_modal_frame(modal, assets);
  make_modal_title(modal, assets.modal_title_band, {28, 518, 584, 56}, QStringLiteral("JOIN A CHANNEL"),
                   {76, 540, 488, 24}, 20);

  auto* surround = make_box({28, 458, 584, 48}, {0.018, 0.047, 0.073, 0.94}, palette::resting_border, 1, 2);
  surround->set_autoresizing_mask(mask::width);
  modal->add_subview(surround);

  // Made before the field because its metrics place the field's frame; the field must then use
  // this same font.
  const QFont font = platform::font(platform::FontName::RavovureDarive, 13);
  // The field's glyphs sit optically in the middle of the surround.
  auto* field = new platform::TextField(metric_label_frame({44, 458, 552, 48}, platform::metrics(font)));
  field->set_font(font);
  field->set_text_color(palette::primary_text);
  set_placeholder(field, QStringLiteral("Search, or type a channel name"));
  connect_text_field(actions, field, {});
  modal->add_subview(field);

  auto* list = new platform::ScrollView({28, 84, 584, 356});
  list->set_draws_background(false);
  modal->add_subview(list);

  // Join ends at 480 + 132 = 612, in line with the list's right edge, and Cancel ends 8 points
  // before Join.
  modal->add_subview(make_action_button(
      actions, QStringLiteral("Join"), [this](View*) { confirm_join(); }, {480, 22, 132, 44}, true));
  modal->add_subview(make_action_button(
      actions, QStringLiteral("Cancel"), [this](View*) { close_join_channel(); }, {340, 22, 132, 44}, false));
  modal->add_subview(make_close_button(actions, [this](View*) { close_join_channel(); }, {602, 536, 26, 26}));

  // show_join_channel opens the dialog only while the overlay is hidden, so this is also the state
  // it starts from.
  overlay->set_hidden(true);
  content->add_subview(overlay);

  OverlayViews& o = overlays.views(OverlayKind::Join);
  join_list.set(list);
  join_field.set(field);
  join_field_surround.set(surround);
  o.dimmer.set(dimmer);
  o.modal.set(modal);
  o.overlay.set(overlay);
  // Comes last, once the list and the field are set for it to draw from. Until the three overlay
  // views above are set, show_join_channel returns without opening.
  render_join_list();
}

}  // namespace app::desktop
