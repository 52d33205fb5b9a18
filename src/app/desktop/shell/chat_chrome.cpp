// The chat chrome: everything the window shows when no panel is open.
#include <QTextEdit>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/shell/construction.hpp"
#include "app/desktop/controls/pass_through_view.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "app/desktop/chat/tab_bar.hpp"

namespace app::desktop {

using platform::Box;
using platform::Color;
using platform::FontName;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

namespace {

const Color kPrimaryText = palette::primary_text;
const Color kSecondaryText = palette::secondary_text;
const Color kAccent = palette::accent_line;

template <class T>
T* add(View* parent, T* child, unsigned autoresizing) {
  child->set_autoresizing_mask(autoresizing);
  parent->add_subview(child);
  return child;
}

// The transcript and its scroll view over the chat panel, with the scene
// behind them.
void build_chat_panel(AppDelegate& delegate, View* chrome) {
  AppDelegateState& s = delegate.state();
  const Rect panel_frame{22, 86, 814, 632};
  const Rect inner{26, 90, 806, 624};

  auto* transcript = new platform::TextView({0, 0, inner.width, inner.height});
  QTextEdit* editor = transcript->editor();
  editor->document()->setDefaultFont(platform::font(FontName::RavovureDarive, 13));
  QPalette pal = editor->palette();
  pal.setColor(QPalette::Text, kPrimaryText.qt());
  editor->setPalette(pal);
  transcript->set_text_container_inset({14, 12});
  // Selectable, but it takes the keyboard only when clicked, so no caret
  // shows in it when the window comes up.
  editor->setFocusPolicy(Qt::ClickFocus);
  transcript->set_autoresizing_mask(mask::width);

  auto* scroll = new platform::ScrollView(inner);
  scroll->set_document_view(transcript);
  // A reader at the newest line stays there however the window is resized,
  // so the lines that come next arrive in sight; the transcript covers the
  // view at every size and is no taller than its lines.
  scroll->set_keeps_end(true);
  transcript->set_fills_clip_view(true);

  add(chrome, make_solid_box(panel_frame), mask::fill);
  auto* frame_image = new platform::ImageView(panel_frame, s.assets.modal_frame);
  frame_image->set_scaling(platform::ImageScaling::AxesIndependently);
  add(chrome, frame_image, mask::fill);

  // The scene view exists whenever a scene loaded, so a scene chosen later
  // shows at once; the validated index picks the picture.
  if (!s.assets.chat_backgrounds.empty()) {
    auto* background = new platform::ImageView(inner);
    background->set_scaling(platform::ImageScaling::AxesIndependently);
    add(chrome, background, mask::fill);
    delegate.chat().chat_background.set(background);
  }

  scroll->set_draws_background(false);
  transcript->set_background({0.015, 0.027, 0.043, 0.78});
  // The panel and the scene beneath the text are still: drawn once, not
  // with every line that scrolls the text.
  transcript->set_caches_backdrop(true);
  add(chrome, scroll, mask::fill);
  delegate.chat().transcript.set(transcript);
  delegate.chat().chat_scroll_view.set(scroll);
  delegate.settings().show_scene_in(delegate.chat().chat_background.get(),
                                    [view = QPointer<platform::TextView>(transcript)] {
                                      if (view) view->backdrop_changed();
                                    });
}

void build_roster_column(AppDelegate& delegate, View* chrome) {
  const Rect panel{858, 86, 300, 632};

  auto* panel_box = make_solid_box(panel);
  auto* heading = make_label(QStringLiteral("General"), {872, 684, 180, 20}, 13, true, kPrimaryText);
  auto* count = make_label(QStringLiteral("0 online"), {1000, 686, 120, 16}, 12, false, kSecondaryText);
  count->set_alignment(platform::TextAlignment::Right);

  auto* clear = new PointerButton(QStringLiteral("\u00D7"), &delegate, Action::clearRosterFilter);
  clear->set_frame({1124, 684, 22, 22});
  clear->set_bordered(false);
  clear->set_title_font(platform::font(FontName::EurostileBold, 14));
  clear->set_content_tint(kAccent);
  clear->set_hidden(true);

  auto* focus_frame = make_solid_box(panel);
  focus_frame->set_fill(Color::clear());
  focus_frame->set_border_color(Color::clear());
  focus_frame->set_border_width(0);
  focus_frame->set_corner_radius(5);

  auto* roster = new RosterTable(&delegate, {0, 0, 288, 578});
  roster->set_row_height(52);
  roster->set_intercell_spacing(1);
  roster->set_data_source(&delegate);
  roster->set_autoresizing_mask(mask::width);

  auto* roster_scroll = new platform::ScrollView({864, 92, 288, 578});
  roster_scroll->set_draws_background(true, {0.024, 0.039, 0.058, 0.84});
  roster_scroll->set_document_view(roster);

  // The heading band and its rule hang from the panel's top edge.
  const Rect band{panel.x + 5, panel.y + panel.height - 42, panel.width - 10, 37};
  add(chrome, panel_box, mask::right_column);
  add(chrome, focus_frame, mask::right_column);
  add(chrome, make_fill_box(band, {0.035, 0.061, 0.086, 1}), mask::top_right);
  add(chrome, make_fill_box({band.x, band.y, band.width, 1}, {0.075, 0.245, 0.355, 0.65}), mask::top_right);
  add(chrome, heading, mask::top_right);
  add(chrome, count, mask::top_right);
  // A click anywhere on the heading gives the roster the keyboard.
  auto* focus_button = new PointerButton(QString(), &delegate, Action::focusRoster);
  focus_button->set_frame({863, 676, 290, 42});
  focus_button->set_bordered(false);
  add(chrome, focus_button, mask::top_right);
  add(chrome, clear, mask::top_right);
  add(chrome, roster_scroll, mask::right_column);

  RosterController& column = delegate.roster();
  column.roster.set(roster);
  column.roster_scroll_view.set(roster_scroll);
  column.roster_focus_frame.set(focus_frame);
  column.roster_heading.set(heading);
  column.roster_count.set(count);
  column.roster_filter_clear_button.set(clear);
}

// The message field along the bottom, the friends button with its badge.
void build_composer_row(AppDelegate& delegate, View* chrome) {
  AppDelegateState& s = delegate.state();
  auto* frame = make_box({22, 22, 1072, 42}, {0.033, 0.052, 0.073, 1}, palette::resting_border, 1, 2);
  add(chrome, frame, mask::width);

  const QFont font = platform::font(FontName::RavovureDarive, 13);
  auto* composer = new platform::TextField(metric_label_frame({34, 22, 1048, 42}, platform::metrics(font)));
  composer->set_font(font);
  set_placeholder(composer, QStringLiteral("Press Enter to chat"));
  composer->set_text_color(kPrimaryText);
  hold_one_message(composer);
  composer->set_enabled(false);
  composer->set_autoresizing_mask(mask::width);
  connect_text_field(delegate, composer, Action::sendMessage);

  auto* friends = new PointerButton(QString(), &delegate, Action::toggleFriends);
  friends->set_frame({1102, 22, 56, 42});
  auto* plate = make_box({0, 0, 56, 42}, {0.063, 0.102, 0.165, 1}, {0.173, 0.259, 0.365, 1}, 1, 2);
  plate->setAttribute(Qt::WA_TransparentForMouseEvents);
  friends->add_subview(plate);
  friends->set_plate(plate);
  friends->set_bordered(false);
  friends->setToolTip(QStringLiteral("Friends and private messages"));
  friends->set_autoresizing_mask(mask::min_x);
  auto* icon = new platform::ImageView({14, 7, 28, 28}, s.assets.friends);
  icon->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
  friends->add_subview(icon);

  auto* badge_box = make_box({1143, 60.5, 19, 18}, {0.235, 0.498, 0.831, 1}, {0.549, 0.725, 0.91, 1}, 1, 2);
  badge_box->set_autoresizing_mask(mask::min_x);
  auto* badge = make_label(QStringLiteral("0"), {0, -2, 19, 18}, 11, false, {1, 1, 1, 1});
  badge->set_label_font(platform::font(FontName::EurostileRegular, 11));
  badge->set_alignment(platform::TextAlignment::Center);
  badge_box->add_subview(badge);

  chrome->add_subview(composer);
  chrome->add_subview(friends);
  chrome->add_subview(badge_box);
  delegate.chat().composer_frame.set(frame);
  delegate.chat().composer.set(composer);
  delegate.social().friends_online_badge.set(badge);
}

}  // namespace

void build_chat_area(AppDelegate& delegate, View* content) {
  auto* chrome = new View(content->bounds());
  chrome->set_autoresizing_mask(mask::fill);
  chrome->set_alpha(0);
  chrome->set_hidden(true);
  content->add_subview(chrome);

  auto* tab_bar = add(chrome,
                      new TabBar({0, 737, 1180, 43},
                                 [d = QPointer<AppDelegate>(&delegate)] {
                                   if (d) d->chat().render_tabs();
                                 }),
                      mask::top_strip);
  delegate.chat().tab_bar.set(tab_bar);
  delegate.account_menu().build_button(delegate, chrome);
  build_chat_panel(delegate, chrome);
  build_roster_column(delegate, chrome);
  build_composer_row(delegate, chrome);

  // Added last so the cards float over the whole chat area; clicks between
  // cards reach the transcript beneath.
  auto* toasts = add(chrome,
                     new PassThroughView({22, 86, 814, 632},
                                         [d = QPointer<AppDelegate>(&delegate)] {
                                           if (d) d->toasts().layer_resized();
                                         }),
                     mask::fill);
  delegate.toasts().toast_layer.set(toasts);
  delegate.chat().chat_chrome.set(chrome);
}

}  // namespace app::desktop
