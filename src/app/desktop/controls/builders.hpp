#pragma once

#include <QAction>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/platform/attributed_text.hpp"
#include "app/platform/box.hpp"
#include "app/platform/font.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/label.hpp"
#include "app/platform/text_field.hpp"

namespace app::desktop {

// The temporary glowing rectangle of an opening or closing panel. It paints
// itself scaled about its centre, as a layer transform would.
class Halo : public platform::Box {
 public:
  explicit Halo(platform::Rect frame) : platform::Box(frame) {}
  double scale_x() const { return sx_; }
  double scale_y() const { return sy_; }
  void set_scale_x(double s) { sx_ = s, update(); }
  void set_scale_y(double s) { sy_ = s, update(); }
  void set_anchor_centered(bool on) { centered_ = on, update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double sx_ = 1;
  double sy_ = 1;
  bool centered_ = false;
};

// Every builder runs on the main thread and keeps nothing between calls.

// The "×" in a panel's top-right corner.
PointerButton* make_close_button(WindowActions& actions, Trigger trigger, platform::Rect frame);

// Labels. Bold uses "Eurostile-Bol", plain "Eurostile-Reg", with the system
// font as fall-back.
StaticLabel* make_label(const QString& text, platform::Rect frame, double size, bool bold, platform::Color color);

// The frame of a one-line label centred optically in a row: L = ceil(a - d),
// y = row.y + row.h / 2 + a - c / 2 - L - 0.1 p, rounded half away from zero.
// Example: row (22, 22, 1072, 42), a 12, d -4, c 9, p 13 gives y 33, L 16.
platform::Rect metric_label_frame(platform::Rect row, const platform::FontMetrics& m);
StaticLabel* make_metric_label(const QString& text, platform::Rect row, const QFont& font, platform::Color color);

// A button with the dialog images: title upper-cased (full case mapping),
// idle and pressed images, the title colour and size by `emphasised`.
PointerButton* make_action_button(WindowActions& actions, const QString& title, Trigger trigger, platform::Rect frame,
                                  bool emphasised);

// A menu item with a Command (Ctrl) shortcut, plus Shift when `shift`.
QAction* make_menu_item(const QString& title, std::function<void()> triggered, QChar key, bool shift, QObject* parent);

// The button a list row is built on (friends, whispers, join list): drawn
// unflipped, so the row's parts are placed from its bottom edge up, with a
// selection box inset 4 × 1 points that shows while selected or hovered,
// and its own glow colour.
PointerButton* make_list_row_button(WindowActions& actions, const QString& title, Trigger trigger, platform::Rect frame,
                                    bool selected, platform::Color fill, platform::Color border, platform::Color glow);

// An invisible button over a whole overlay (a dimmer, a backdrop): a click
// anywhere on it runs `trigger` and reaches nothing beneath. It grows with
// the overlay.
platform::Button* make_backdrop_button(WindowActions& actions, platform::Rect bounds, Trigger trigger);

// A custom box with a fill, a border and rounded corners.
platform::Box* make_box(platform::Rect frame, platform::Color fill, platform::Color border, double border_width,
                        double corner_radius);
platform::Box* make_panel_box(platform::Rect frame);
platform::Box* make_solid_box(platform::Rect frame);
platform::Box* make_fill_box(platform::Rect frame, platform::Color color);
Halo* make_modal_halo(platform::Rect frame, bool warning);

// Dresses a modal of bounds (0, 0, w, h): the shadowed box and the four
// glows go to its overflow layer (they reach past its edge), the hex band
// and the frame nine-patch into the modal. Returns the frame image view, or
// none without the frame image.
platform::ImageView* make_modal_frame(platform::View* modal, const AppAssets& assets);

// The glowing, centred title of a dialog over its optional band image.
StaticLabel* make_modal_title(platform::View* parent, ImageRef band, platform::Rect band_frame, const QString& title,
                              platform::Rect label_frame, double size);

void add_image_view(platform::View* parent, ImageRef image, platform::Rect frame, double alpha);
// Adds `child` on top of `parent`'s subviews, resizing with it as
// `autoresizing` says; returns `child`.
template <class T>
T* place_subview(platform::View* parent, T* child, unsigned autoresizing) {
  child->set_autoresizing_mask(autoresizing);
  parent->add_subview(child);
  return child;
}
// Makes the window the field's delegate (editing began, ended, changed,
// key commands); Return runs `on_return`, when given; draws the field's
// caret with the shared field editor.
void connect_text_field(WindowActions& actions, platform::TextField* field, Trigger on_return);
void set_placeholder(platform::TextField* field, const QString& text);
// The field holds no more than one chat message or whisper carries (the
// chat server's bound, counted as it counts); typing or pasting past it is
// refused with a note that says so.
void hold_one_message(platform::TextField* field);
void append_styled_text(platform::AttributedString& s, const QString& text, const QFont& font, platform::Color color,
                        const platform::ParagraphStyle& paragraph);
void flatten_button_cell(platform::Button* button);
// Clears the highlight and glow of every button under `root`, skipping the
// subtree `skip`.
void reset_button_highlights(platform::View* root, const platform::View* skip);
void center_layer_anchor(platform::View* view);

}  // namespace app::desktop
