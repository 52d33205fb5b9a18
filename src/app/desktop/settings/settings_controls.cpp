/*
 * Makes the settings panel's widgets and gives them their resting and hovered looks. A sidebar
 * button is returned for the caller to place, while the toggle and tile builders add their views
 * to the page themselves and return raw pointers to them. Those views are siblings on the page, so
 * their frames are worked out from the row's or tile's origin. The index given to a builder
 * becomes the button's tag, so a click handler that gets only the sender can tell which one was
 * pressed.
 */
#include "app/desktop/settings/settings_controls.hpp"

#include <QPainter>

#include <utility>

#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/settings/settings_rules.hpp"
#include "app/platform/font.hpp"

namespace app::desktop {

using platform::Color;
using platform::Rect;
using platform::View;

// The whole text goes in as a single run because SettingsPageButton::paintEvent takes its font and
// colour from the first run alone.
platform::AttributedString settings_page_title(const QString& text, Color color) {
  platform::AttributedString title;
  append_styled_text(title, text, platform::font(platform::FontName::EurostileExtMedium, 12), color,
                     {platform::TextAlignment::Left, 0, 0});
  return title;
}

SettingsPageButton::SettingsPageButton(WindowActions* target, int tag, Rect frame, Trigger trigger)
    : PointerButton(QString(), target, std::move(trigger)) {
  set_frame(frame);
  set_tag(tag);
}

void SettingsPageButton::set_attributed_title(platform::AttributedString title) {
  title_ = std::move(title);
  update();
}

void SettingsPageButton::paintEvent(QPaintEvent* event) {
  // The images as any button draws them, then the one-run title, centred
  // vertically and starting its line at the indent.
  PointerButton::paintEvent(event);
  // Before a title is set there is no run to read, and front() needs one, so only the images are
  // drawn.
  if (title_.empty()) return;
  const platform::TextRun& run = title_.runs().front();
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(run.font);
  p.setPen(run.color.qt());
  // The indent comes off the width as well, so the area still ends at the button's right edge: a
  // 190-point button gives 172 points from x 18.
  const QRectF area(kPageTitleIndent, 0, width() - kPageTitleIndent, height());
  p.drawText(area, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), title_.string());
}

SettingsPageButton* make_settings_page_button(WindowActions& actions, const QString& title, int tag, Rect frame,
                                              Trigger trigger) {
  auto* button = new SettingsPageButton(&actions, tag, frame, std::move(trigger));
  button->set_bordered(false);
  flatten_button_cell(button);
  const AppAssets& assets = actions.assets();
  button->set_image(assets.button_idle);
  button->set_alternate_image(assets.button_active);
  button->set_image_position(platform::ImagePosition::Overlaps);
  button->set_image_scaling(platform::ImageScaling::AxesIndependently);
  button->set_alignment(platform::TextAlignment::Left);
  button->set_attributed_title(settings_page_title(title, palette::accent_text));
  return button;
}

void style_setting_check_box(platform::Box* check_box, bool hovered) {
  if (!check_box) return;
  if (hovered) {
    check_box->set_border_color(palette::accent_line);
    check_box->set_border_width(2);
    check_box->set_shadow(platform::Shadow{{0.02, 0.62, 1.0, 0.86}, 7, {0, 0}});
  } else {
    // These match the border that make_setting_toggle builds the box with, so the box returns to
    // its first look when the pointer leaves; change both together.
    check_box->set_border_color({0.12, 0.48, 0.86, 1});
    check_box->set_border_width(1.5);
    check_box->set_shadow(std::nullopt);
  }
}

SettingToggle make_setting_toggle(WindowActions& actions, HelpTips& tips, View* page, std::size_t index,
                                  Trigger trigger) {
  const ChatToggle& toggle = kChatToggles[index];
  const Rect r = chat_toggle_row(index);
  const QString text = QString::fromUtf8(toggle.label);
  SettingToggle t;
  t.row = make_box(r, Color::clear(), Color::clear(), 0, 0);
  t.label = make_label(text, {r.x + 52, r.y + 9, 470, 20}, 13, true, palette::accent_text);
  t.check_box = make_box({r.x + 18, r.y + 12, 22, 22}, {0.005, 0.025, 0.052, 1}, {0.12, 0.48, 0.86, 1}, 1.5, 2.5);
  // The mark lies 2 points inside the check box on each side (20 to 38 within 18 to 40), and the
  // button reaches 4 points beyond the box (14 to 44).
  t.check_mark = new platform::ImageView({r.x + 20, r.y + 14, 18, 18}, actions.assets().checkbox_mark);
  t.check_mark->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
  t.check_mark->setObjectName(text + QStringLiteral(" check mark"));
  t.button = new HoverButton({r.x + 14, r.y + 8, 30, 30}, &actions, &tips, chat_toggle_tip(index), std::move(trigger));
  t.button->set_tag(int(index));
  // The button goes in last so that it lies over the box and the mark and gets the pointer first.
  for (View* v : std::initializer_list<View*>{t.row, t.label, t.check_box, t.check_mark, t.button})
    page->add_subview(v);
  return t;
}

void apply_tile_style(platform::Box* tile, const TileStyle& style) {
  if (!tile) return;
  tile->set_border_color(style.border);
  tile->set_border_width(style.border_width);
  tile->set_fill(style.fill);
}

BackgroundTile make_background_tile(WindowActions& actions, HelpTips& tips, View* page, std::size_t index,
                                    const QString& name, ImageRef image, Trigger trigger) {
  const Rect f = background_tile_frame(index);
  BackgroundTile t;
  t.tile = make_box(f, Color::clear(), Color::clear(), 0, 2);
  // The resting look comes from background_tile_style, so a new tile matches one that has lost its
  // hover.
  apply_tile_style(t.tile, background_tile_style(false, false));
  // Leaves 4 points at the left, right and top of the 156 x 132 tile; the name takes the strip
  // below, as y grows upward.
  t.picture = new platform::ImageView({f.x + 4, f.y + 28, 148, 100}, std::move(image));
  t.picture->set_scaling(platform::ImageScaling::AxesIndependently);
  t.name = make_label(name, {f.x + 6, f.y + 7, 144, 16}, 10.2, true, palette::primary_text);
  t.name->set_alignment(platform::TextAlignment::Center);
  t.ring = make_box(f, Color::clear(), palette::accent_line, 3, 2);
  // The ring lies over the picture, so it starts transparent and a new tile does not look chosen.
  t.ring->set_alpha(0);
  // Tips are offset and tags are not: tile 3 asks for tip 13 but carries tag 3.
  t.button = new HoverButton(f, &actions, &tips, kTileTipBase + int(index), std::move(trigger));
  t.button->set_tag(int(index));
  for (View* v : std::initializer_list<View*>{t.tile, t.picture, t.name, t.ring, t.button}) page->add_subview(v);
  return t;
}

}  // namespace app::desktop
