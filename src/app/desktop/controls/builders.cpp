/*
 * Builds the styled labels, buttons, boxes and modal decoration that the panels are put together
 * from, and wires text fields to the window's actions. Most builders return a new view that the
 * caller still has to place in a parent; the modal frame, the modal title and the plain image
 * helper add their views themselves. Frames are measured from the bottom-left corner with y
 * growing upward, except inside the halo's painting, which uses Qt's downward y. Callbacks made
 * here hold the window's actions weakly and do nothing once those are gone.
 */
#include "app/desktop/controls/builders.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "app/desktop/controls/field_editor.hpp"
#include "app/desktop/controls/palette.hpp"
#include "chat/message_length.hpp"

namespace app::desktop {

using platform::Box;
using platform::Color;
using platform::FontName;
using platform::ImageScaling;
using platform::Rect;
using platform::View;

// The scale exists in the painting alone: the widget keeps its full frame, and a smaller shape is
// drawn inside it. At full scale the ordinary box painting is used.
void Halo::paintEvent(QPaintEvent* event) {
  if (sx_ == 1 && sy_ == 1) {
    Box::paintEvent(event);
    return;
  }
  // Paint the box at its scaled size, about the centre.
  const double w = width() * sx_;
  const double h = height() * sy_;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Without a centred anchor the scale grows from the bottom-left corner.
  const QRectF r(centered_ ? (width() - w) / 2 : 0, centered_ ? (height() - h) / 2 : height() - h, w, h);
  QPainterPath path;
  // The radius is held to half the height, so a halo flattened to a thin bar still gets
  // well-formed round ends.
  path.addRoundedRect(r, std::min(corner_radius(), h / 2), std::min(corner_radius(), h / 2));
  p.fillPath(path, fill().qt());
  p.setPen(QPen(border_color().qt(), border_width()));
  p.drawPath(path);
}

StaticLabel* make_label(const QString& text, Rect frame, double size, bool bold, Color color) {
  auto* label = new StaticLabel(text);
  label->set_frame(frame);
  label->set_label_font(platform::font(bold ? FontName::EurostileBold : FontName::EurostileRegular, size));
  label->set_text_color(color);
  return label;
}

// Places the text by its capital letters, not by its line box. The baseline ends up half a
// capital's height plus a tenth of the font size below the row's middle. For a row 40 high at y 0,
// ascender 16, descender -4, capitals 14 and size 20, the line is 20 and y is round(20 + 16 - 7 -
// 20 - 2) = 7. The descender is expected to be negative, as the line height subtracts it.
Rect metric_label_frame(Rect row, const platform::FontMetrics& m) {
  const double line = std::ceil(m.ascender - m.descender);
  const double y = std::round(row.y + row.height * 0.5 + m.ascender - m.cap_height * 0.5 - line - 0.1 * m.point_size);
  return {row.x, y, row.width, line};
}

StaticLabel* make_metric_label(const QString& text, Rect row, const QFont& font, Color color) {
  auto* label = new StaticLabel(text);
  label->set_frame(metric_label_frame(row, platform::metrics(font)));
  label->set_label_font(font);
  label->set_text_color(color);
  return label;
}

// The title is put in capitals here, so callers may pass "Cancel". The images are the button's
// whole look: they stretch to the frame on each axis and the title lies over them, which is why
// the border is off. `emphasised` selects the warning images, a warmer tint and larger type.
PointerButton* make_action_button(WindowActions& actions, const QString& title, Trigger trigger, Rect frame,
                                  bool emphasised) {
  auto* button = new PointerButton(title.toUpper(), &actions, std::move(trigger));
  button->set_frame(frame);
  button->set_bordered(false);
  flatten_button_cell(button);
  button->set_image_position(platform::ImagePosition::Overlaps);
  button->set_image_scaling(ImageScaling::AxesIndependently);
  const AppAssets& a = actions.assets();
  button->set_image(emphasised ? a.warning_button_idle : a.button_idle);
  button->set_alternate_image(emphasised ? a.warning_button_active : a.button_active);
  button->set_content_tint(emphasised ? Color{1.0, 0.91, 0.67, 1} : Color{0.84, 0.88, 0.94, 1});
  button->set_title_font(platform::font(FontName::EurostileExtMedium, emphasised ? 12 : 10.5));
  button->set_alignment(platform::TextAlignment::Center);
  return button;
}

QAction* make_menu_item(const QString& title, std::function<void()> triggered, QChar key, bool shift, QObject* parent) {
  auto* item = new QAction(title, parent);
  if (!key.isNull()) {
    // Qt's codes for letter keys are those of the capital letters, so 'n' has to be raised to 'N'
    // before the cast. A null key leaves the item without a shortcut.
    QKeyCombination combo(Qt::ControlModifier, Qt::Key(QString(key).toUpper().at(0).unicode()));
    if (shift) combo = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, combo.key());
    item->setShortcut(QKeySequence(combo));
  }
  // `parent` is also the connection's context: the callback is dropped when the parent is
  // destroyed, and a parent must be given for it to be connected at all.
  if (triggered) QObject::connect(item, &QAction::triggered, parent, [f = std::move(triggered)] { f(); });
  return item;
}

Box* make_box(Rect frame, Color fill, Color border, double width, double radius) {
  auto* b = new Box(frame);
  b->set_fill(fill);
  b->set_border_color(border);
  b->set_border_width(width);
  b->set_corner_radius(radius);
  return b;
}

PointerButton* make_close_button(WindowActions& actions, Trigger trigger, Rect frame) {
  auto* close = new PointerButton(QStringLiteral("\u00D7"), &actions, std::move(trigger));
  close->set_frame(frame);
  close->set_bordered(false);
  close->set_title_font(platform::font(FontName::EurostileBold, 18));
  close->set_content_tint(palette::primary_text);
  return close;
}

// The selection box is created even for an unselected row and merely hidden, so the button has it
// at hand when its state changes.
PointerButton* make_list_row_button(WindowActions& actions, const QString& title, Trigger trigger, Rect frame,
                                    bool selected, Color fill, Color border, Color glow) {
  auto* button = new PointerButton(title, &actions, std::move(trigger));
  button->unflipped = true;
  button->set_frame(frame);
  // Inset by 4 points at the sides and 1 above and below: a row of 200 by 30 gets a box of 192 by
  // 28. The maximum with 0 keeps a very small row from giving a negative size.
  Box* selection =
      make_box({4, 1, std::max(frame.width - 8, 0.0), std::max(frame.height - 2, 0.0)}, fill, border, 1.5, 0);
  selection->set_hidden(!selected);
  button->add_subview(selection);
  button->selected = selected;
  button->set_selection(selection);
  button->set_glow_color(glow);
  return button;
}

// An untitled, borderless button over the whole of `bounds`, which turns a click beside the panel
// into `trigger`. The fill mask makes it follow its parent's size.
platform::Button* make_backdrop_button(WindowActions& actions, Rect bounds, Trigger trigger) {
  auto* button = new platform::Button(QString(), bounds);
  button->set_bordered(false);
  button->set_autoresizing_mask(platform::mask::fill);
  QPointer<WindowActions> d(&actions);
  button->set_on_action([d, trigger = std::move(trigger)](platform::Button& b) {
    if (d && trigger) trigger(&b);
  });
  return button;
}

Box* make_panel_box(Rect frame) { return make_box(frame, {0.018, 0.047, 0.073, 0.94}, {0.08, 0.31, 0.47, 0.85}, 1, 2); }

Box* make_solid_box(Rect frame) { return make_box(frame, {0.043, 0.07, 0.101, 1}, {0.075, 0.245, 0.355, 1}, 1, 5); }

Box* make_fill_box(Rect frame, Color color) { return make_box(frame, color, Color::clear(), 0, 0); }

Halo* make_modal_halo(Rect frame, bool warning) {
  auto* halo = new Halo(frame);
  halo->set_fill(warning ? Color{0.82, 0.34, 0.02, 0.18} : Color{0.0, 0.42, 0.82, 0.18});
  halo->set_border_color(warning ? Color{1.0, 0.48, 0.06, 0.9} : Color{0.2, 0.66, 0.94, 1});
  halo->set_border_width(2);
  halo->set_corner_radius(3);
  // Starts invisible, to be faded in by an animation. It also ignores the mouse, as it would
  // otherwise take clicks meant for the views under it.
  halo->set_alpha(0);
  halo->setAttribute(Qt::WA_TransparentForMouseEvents);
  return halo;
}

// Dresses a modal in card, pattern, glows and frame, reading its size at the call, so the modal
// must have its final frame by then. Call it before adding the contents, or the pattern and frame
// would cover them. Returns the frame's view, or null when there is no frame image.
platform::ImageView* make_modal_frame(View* modal, const AppAssets& assets) {
  const double w = modal->frame().width;
  const double h = modal->frame().height;
  // The glows lie 168 points outside the edge and the shadow falls below:
  // both go to the overflow layer under the modal.
  constexpr double kReach = 200;
  modal->overflow(kReach);
  auto* card = make_box({0, 0, w, h}, {0.004, 0.026, 0.058, 0.985}, Color::clear(), 0, 0);
  card->set_autoresizing_mask(platform::mask::fill);
  card->set_shadow(platform::Shadow{{0, 0, 0, 0.88}, 24, {0, -9}});
  modal->add_overflow_subview(card);

  if (assets.modal_hex) {
    // The pattern keeps its proportions to the width but is no taller than the modal: at 540 by
    // 250 it is about 203.7 high and starts about 46.3 above the bottom, so that it touches the
    // top edge.
    const double t = std::min(0.37714285714285717 * w, h);
    auto* hex = new platform::ImageView({0, h - t, w, t}, assets.modal_hex);
    hex->set_scaling(ImageScaling::AxesIndependently);
    hex->set_alpha(0.55);
    hex->set_autoresizing_mask(platform::mask::width | platform::mask::min_y);
    modal->add_subview(hex);
  }
  // The glows run along the edges for at most 436 points and are centred there. At 540 by 250 the
  // side glows are 250 long, and the top and bottom ones 436, starting at x 52.
  const double sv = std::min(h, 436.0);
  const double sh = std::min(w, 436.0);
  const std::pair<ImageRef, Rect> glows[] = {
      {assets.modal_glow_left, {-168, (h - sv) / 2, 168, sv}},
      {assets.modal_glow_right, {w, (h - sv) / 2, 168, sv}},
      {assets.modal_glow_top, {(w - sh) / 2, h, sh, 168}},
      {assets.modal_glow_bottom, {(w - sh) / 2, -168, sh, 168}},
  };
  for (const auto& [image, frame] : glows) {
    if (!image) continue;
    auto* glow = new platform::ImageView(frame, image);
    glow->set_scaling(ImageScaling::AxesIndependently);
    glow->set_alpha(0.68);
    modal->add_overflow_subview(glow);
  }
  // Without the frame image the card draws a plain border, so the modal still has a visible edge.
  if (!assets.modal_frame) {
    card->set_border_color({0.075, 0.245, 0.355, 1});
    card->set_border_width(2);
    return nullptr;
  }
  auto* frame_view = new platform::ImageView({0, 0, w, h}, assets.modal_frame);
  frame_view->set_scaling(ImageScaling::AxesIndependently);
  frame_view->set_autoresizing_mask(platform::mask::fill);
  modal->add_subview(frame_view);
  return frame_view;
}

// Both frames are in the parent's coordinates; the label is not placed relative to the band. The
// band is added first so that the text lies over it, and it is left out when its image is missing.
StaticLabel* make_modal_title(View* parent, ImageRef band, Rect band_frame, const QString& title, Rect label_frame,
                              double size) {
  if (band) {
    auto* band_view = new platform::ImageView(band_frame, band);
    band_view->set_scaling(ImageScaling::AxesIndependently);
    band_view->set_alpha(0.7);
    parent->add_subview(band_view);
  }
  const Color text_color{0.84, 0.88, 0.94, 1};
  StaticLabel* label = make_label(title, label_frame, size, true, text_color);
  platform::AttributedString s;
  append_styled_text(s, title, platform::font(FontName::EurostileExtMedium, size), text_color,
                     {platform::TextAlignment::Center, 0, 0});
  label->set_attributed_text(std::move(s));
  label->set_alignment(platform::TextAlignment::Center);
  // The text's blue glow: a shadow around the label's glyphs.
  label->set_shadow(platform::Shadow{{0.02, 0.62, 1.0, 0.86}, 6, {0, 0}});
  parent->add_subview(label);
  return label;
}

// A missing image adds nothing, so callers need no check of their own. The view goes on top of
// those already added, which makes the order of calls the stacking order.
void add_image_view(View* parent, ImageRef image, Rect frame, double alpha) {
  if (!image) return;
  auto* view = new platform::ImageView(frame, std::move(image));
  view->set_scaling(ImageScaling::AxesIndependently);
  view->set_alpha(alpha);
  parent->add_subview(view);
}

void hold_one_message(platform::TextField* field) {
  // The limit and the number in the notice come from the same constant, so they cannot drift
  // apart.
  field->set_max_characters(
      chat::kMessageCharacters,
      QStringLiteral("A message can be at most %1 characters long.").arg(chat::kMessageCharacters));
}

// The hooks may outlive the field or the window's actions, so each checks both weak pointers
// first. A command then returns false, as it does when the actions decline it. The return action
// is set only if a trigger was given.
void connect_text_field(WindowActions& actions, platform::TextField* field, Trigger on_return) {
  QPointer<WindowActions> d(&actions);
  QPointer<platform::TextField> f(field);
  platform::TextFieldDelegate hooks;
  hooks.began_editing = [d, f] {
    if (d && f) d->text_did_begin_editing(f);
  };
  hooks.ended_editing = [d, f] {
    if (d && f) d->text_did_end_editing(f);
  };
  hooks.changed = [d, f] {
    if (d && f) d->text_did_change(f);
  };
  hooks.command = [d, f](platform::TextCommand command) { return d && f && d->control_text_command(f, command); };
  field->set_delegate(std::move(hooks));
  if (on_return)
    field->set_on_action([d, f, on_return = std::move(on_return)] {
      if (d && f) on_return(f);
    });
  field->set_caret_shaper(actions.field_editor());
}

void set_placeholder(platform::TextField* field, const QString& text) {
  platform::AttributedString s;
  // The field's font is read once, here, so set it before calling this; a later change of font
  // does not reach the placeholder.
  s.append({text, field->field_font(), {0.369, 0.51, 0.569, 1}, {}, false});
  field->set_placeholder(s);
}

// Adds one run to the text and leaves the earlier ones as they are, so several calls build a line
// of mixed styles.
void append_styled_text(platform::AttributedString& s, const QString& text, const QFont& font, Color color,
                        const platform::ParagraphStyle& paragraph) {
  s.append({text, font, color, paragraph, false});
}

void flatten_button_cell(platform::Button* button) {
  // No focus ring, and a click shows the alternate image: our Button draws
  // exactly that, so only keyboard focus needs turning off.
  button->setFocusPolicy(Qt::NoFocus);
}

// Walks the whole tree under `root`, clearing highlight and shadow on each button. `skip` is left
// out together with everything below it, and a null `root` ends the walk.
void reset_button_highlights(View* root, const View* skip) {
  if (!root || root == skip) return;
  if (auto* button = dynamic_cast<platform::Button*>(root)) {
    button->set_highlighted(false);
    button->set_shadow(std::nullopt);
  }
  for (View* child : root->subviews()) reset_button_highlights(child, skip);
}

// Makes a halo scale about its middle instead of its bottom-left corner; other views are left as
// they are.
void center_layer_anchor(View* view) {
  if (auto* halo = dynamic_cast<Halo*>(view)) halo->set_anchor_centered(true);
}

}  // namespace app::desktop
