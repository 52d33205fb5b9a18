// The roster column's views, built once into the chat chrome.
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/roster/roster_controller.hpp"

namespace app::desktop {

using platform::Color;
using platform::FontName;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

// Makes the column's views, places them in chrome from back to front, and last hands the ones that
// change later to the controller's members.
void RosterController::build_column(View* chrome) {
  const Rect panel{858, 86, 300, 632};

  auto* panel_box = make_solid_box(panel);
  auto* heading = make_label(QStringLiteral("General"), {872, 684, 180, 20}, 13, true, palette::primary_text);
  auto* count = make_label(QStringLiteral("0 online"), {1000, 686, 120, 16}, 12, false, palette::secondary_text);
  count->set_alignment(platform::TextAlignment::Right);

  // Clearing also gives the table the keyboard, through clear_filter.
  auto* clear = new PointerButton(QStringLiteral("\u00D7"), &actions_, [this](View*) { clear_filter(); });
  clear->set_frame({1124, 684, 22, 22});
  clear->set_bordered(false);
  clear->set_title_font(platform::font(FontName::EurostileBold, 14));
  clear->set_content_tint(palette::accent_line);
  clear->set_hidden(true);

  // Lies exactly on the panel but draws nothing until set_roster_focus gives its border a colour
  // and a width of 2.
  auto* focus_frame = make_solid_box(panel);
  focus_frame->set_fill(Color::clear());
  focus_frame->set_border_color(Color::clear());
  focus_frame->set_border_width(0);
  focus_frame->set_corner_radius(5);

  auto* table = new RosterTable(&actions_, this, {0, 0, 288, 578});
  // Must match the 52-point height make_roster_row lays out. With the 1-point spacing a row takes
  // 53, so the 578-point view shows about 10.9 rows and keep_spare_rows asks for 12.
  table->set_row_height(52);
  table->set_intercell_spacing(1);
  table->set_data_source(this);
  table->set_autoresizing_mask(mask::width);

  auto* scroll = new platform::ScrollView({864, 92, 288, 578});
  scroll->set_draws_background(true, {0.024, 0.039, 0.058, 0.84});
  scroll->set_document_view(table);

  // The heading band and its rule hang from the panel's top edge.
  const Rect band{panel.x + 5, panel.y + panel.height - 42, panel.width - 10, 37};
  // The panel goes in first and the focus frame over it; the frame's clear fill lets the panel
  // show through.
  place_subview(chrome, panel_box, mask::right_column);
  place_subview(chrome, focus_frame, mask::right_column);
  place_subview(chrome, make_fill_box(band, {0.035, 0.061, 0.086, 1}), mask::top_right);
  // The rule is the band's lowest point, at y 676, 6 points above the top of the list at 670.
  place_subview(chrome, make_fill_box({band.x, band.y, band.width, 1}, {0.075, 0.245, 0.355, 0.65}), mask::top_right);
  place_subview(chrome, heading, mask::top_right);
  place_subview(chrome, count, mask::top_right);
  // A click anywhere on the heading gives the roster the keyboard.
  auto* focus_button = new PointerButton(QString(), &actions_, [this](View*) { focus_roster(); });
  focus_button->set_frame({863, 676, 290, 42});
  focus_button->set_bordered(false);
  place_subview(chrome, focus_button, mask::top_right);
  // Placed after the focus button, which covers this area too; in the other order that button
  // would take the clicks meant for this one.
  place_subview(chrome, clear, mask::top_right);
  place_subview(chrome, scroll, mask::right_column);

  // Until these are set, methods such as reload_roster find no table or scroll view and return
  // without doing anything.
  roster.set(table);
  roster_scroll_view.set(scroll);
  roster_focus_frame.set(focus_frame);
  roster_heading.set(heading);
  roster_count.set(count);
  roster_filter_clear_button.set(clear);
}

}  // namespace app::desktop
