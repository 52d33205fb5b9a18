// The chat area's views, each built once: the chat chrome with the tab bar,
// the chat panel with the scene and the transcript, and the composer.
#include <QPointer>
#include <QTextEdit>

#include "app/desktop/chat/chat_controller.hpp"
#include "app/desktop/chat/tab_bar.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"

namespace app::desktop {

using platform::FontName;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

View* ChatController::build_chrome(View* content) {
  auto* chrome = new View(content->bounds());
  chrome->set_autoresizing_mask(mask::fill);
  chrome->set_alpha(0);
  chrome->set_hidden(true);
  content->add_subview(chrome);

  // The bar lays its tabs out again as its width changes, while the window
  // lives.
  auto* bar = place_subview(chrome,
                            new TabBar({0, 737, 1180, 43},
                                       [this, window = QPointer<WindowActions>(&actions_)] {
                                         if (window) render_tabs();
                                       }),
                            mask::top_strip);
  tab_bar.set(bar);
  chat_chrome.set(chrome);
  return chrome;
}

void ChatController::build_chat_panel(View* chrome) {
  const Rect panel_frame{22, 86, 814, 632};
  const Rect inner{26, 90, 806, 624};

  auto* text = new platform::TextView({0, 0, inner.width, inner.height});
  QTextEdit* editor = text->editor();
  editor->document()->setDefaultFont(platform::font(FontName::RavovureDarive, 13));
  QPalette pal = editor->palette();
  pal.setColor(QPalette::Text, palette::primary_text.qt());
  editor->setPalette(pal);
  text->set_text_container_inset({14, 12});
  // Selectable, but it takes the keyboard only when clicked, so no caret
  // shows in it when the window comes up.
  editor->setFocusPolicy(Qt::ClickFocus);
  text->set_autoresizing_mask(mask::width);

  auto* scroll = new platform::ScrollView(inner);
  scroll->set_document_view(text);
  // A reader at the newest line stays there however the window is resized,
  // so the lines that come next arrive in sight; the transcript covers the
  // view at every size and is no taller than its lines.
  scroll->set_keeps_end(true);
  text->set_fills_clip_view(true);

  place_subview(chrome, make_solid_box(panel_frame), mask::fill);
  auto* frame_image = new platform::ImageView(panel_frame, assets_.modal_frame);
  frame_image->set_scaling(platform::ImageScaling::AxesIndependently);
  place_subview(chrome, frame_image, mask::fill);

  // The scene view exists whenever a scene loaded, so a scene chosen later
  // shows at once; the settings pick the picture.
  if (!assets_.chat_backgrounds.empty()) {
    auto* background = new platform::ImageView(inner);
    background->set_scaling(platform::ImageScaling::AxesIndependently);
    place_subview(chrome, background, mask::fill);
    chat_background.set(background);
  }

  scroll->set_draws_background(false);
  text->set_background({0.015, 0.027, 0.043, 0.78});
  // The panel and the scene beneath the text are still: drawn once, not
  // with every line that scrolls the text.
  text->set_caches_backdrop(true);
  place_subview(chrome, scroll, mask::fill);
  transcript.set(text);
  chat_scroll_view.set(scroll);
}

void ChatController::build_composer(View* chrome) {
  auto* frame = make_box({22, 22, 1072, 42}, {0.033, 0.052, 0.073, 1}, palette::resting_border, 1, 2);
  place_subview(chrome, frame, mask::width);

  const QFont font = platform::font(FontName::RavovureDarive, 13);
  auto* field = new platform::TextField(metric_label_frame({34, 22, 1048, 42}, platform::metrics(font)));
  field->set_font(font);
  set_placeholder(field, QStringLiteral("Press Enter to chat"));
  field->set_text_color(palette::primary_text);
  hold_one_message(field);
  field->set_enabled(false);
  field->set_autoresizing_mask(mask::width);
  connect_text_field(actions_, field, [this](platform::View*) { send_message(); });

  chrome->add_subview(field);
  composer_frame.set(frame);
  composer.set(field);
}

}  // namespace app::desktop
