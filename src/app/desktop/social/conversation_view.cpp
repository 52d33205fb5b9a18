// The conversation face of the friends panel: the partner's portrait, name
// and presence over the transcript of the open conversation, rebuilt whole
// on every render with its run headers, bodies and media previews.
#include <algorithm>

#include "app/desktop/social/social_controller.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/media/media_preview_view.hpp"
#include "app/desktop/controls/text_style.hpp"
#include "app/media/media_link.hpp"

namespace app::desktop {

using platform::Color;
using platform::FontName;
using platform::Rect;
using platform::TextAlignment;
using platform::View;

namespace {

// Above each run header.
constexpr double kRunGap = 12;

TextAlignment side(bool outgoing) { return outgoing ? TextAlignment::Right : TextAlignment::Left; }

// A row view and the height it takes in the transcript.
struct Row {
  View* view;
  double height;
  bool opens_run = false;
};

Row body_row(const std::string& text, bool outgoing, double width) {
  const QFont font = platform::font(FontName::RavovureDarive, 13.5);
  auto* label = new StaticLabel(QString());
  label->set_frame({0, 0, width, 20});
  label->set_text_color(palette::primary_text);
  label->set_label_font(font);
  label->set_alignment(side(outgoing));
  if (text.find("lobbyLink(") != std::string::npos) {
    platform::AttributedString body;
    append_message_body(body, text, font, platform::font(FontName::EurostileBold, 13.5), {side(outgoing), 2, 0});
    label->set_attributed_text(std::move(body));
  } else {
    label->set_text(QString::fromStdString(text));
  }
  const double h = std::max(18.0, label->height_for_width(width));
  label->set_frame({0, 0, width, h});
  return {label, h + 2};
}

// A row that names the partner (or "You"): one line, where a long name is
// cut and the words around it, the partner's mark first, are seen whole.
StaticLabel* name_row(const ConversationRow& row, Rect frame, bool bold, Color color) {
  StaticLabel* label = make_label({}, frame, 12.5, bold, color);
  label->set_truncates_tail(true);
  label->set_text(QString::fromStdString(row.before), QString::fromStdString(row.text),
                  QString::fromStdString(row.after));
  return label;
}

// Why the line above never went out, in the channel's error colour.
Row failure_row(const std::string& text, bool outgoing, double width) {
  StaticLabel* label = make_label(QString::fromStdString(text), {0, 0, width, 18}, 11.5, false, palette::error_text);
  label->set_alignment(side(outgoing));
  const double h = std::max(16.0, label->height_for_width(width));
  label->set_frame({0, 0, width, h});
  return {label, h + 2};
}

// The preview of one media link: the picture once it decoded, else a note
// that it is loading or that it failed.
Row media_row(media::Shared& shared, media::Downloader* downloader, const std::string& link, bool outgoing,
              double width) {
  if (downloader) media::request(shared, *downloader, link);
  const auto entry = media::entry_for(*shared.cache, link);
  auto* container = new View({0, 0, width, 20});
  if (const auto* ready = entry ? std::get_if<media::Ready>(&*entry) : nullptr) {
    const QSize pixels = ready->preview->frames.front().size();
    const media::PreviewSize shown = media::preview_size(pixels.width(), pixels.height());
    container->set_frame({0, 0, width, shown.height});
    container->add_subview(
        new MediaPreviewView({outgoing ? width - shown.width : 0, 0, shown.width, shown.height}, ready->preview));
    return {container, shown.height + 4};
  }
  const bool failed = entry && std::holds_alternative<media::Failed>(*entry);
  // A failed preview says so instead of loading for ever.
  StaticLabel* note =
      make_label(failed ? QStringLiteral("Media could not be loaded") : QStringLiteral("Loading media\u2026"),
                 {0, 0, width, 18}, 11.5, false, palette::whisper_muted);
  note->set_alignment(side(outgoing));
  container->set_frame({0, 0, width, 18});
  container->add_subview(note);
  return {container, 22};
}

}  // namespace

void SocialController::render_conversation(bool from_the_end) {
  const std::optional<chat::PartnerKey> open = model_.social().open_conversation();
  if (!open) return;
  const chat::PartnerKey key = *open;
  const ShownTitle shown = shown_title(key);
  if (conversation_name) conversation_name->set_text(shown.name, shown.mark);

  // Whom it is with shows as the session knows them: a friend, a member of
  // an open channel, or what it knew of them when they last wrote.
  const PartnerLook look = partner_look(key);
  const std::optional<chat::PresenceState> state = look.presence_state;
  if (platform::Label* status = conversation_status.get()) {
    const PresenceStyle presence = state ? presence_style(*state) : PresenceStyle{"Unknown", palette::secondary_text};
    status->set_text(QString::fromUtf8(presence.word));
    status->set_text_color(presence.color);
  }
  if (platform::ImageView* icon = conversation_status_icon.get()) {
    icon->set_image(state ? presence_icon(assets_, *state) : nullptr);
    icon->set_tint(state ? presence_tint(*state) : std::nullopt);
  }
  if (platform::ImageView* portrait = conversation_portrait.get())
    portrait->set_image(portrait_or(*portraits_.borrow_mut(), look.avatar, assets_.friend_placeholder));

  platform::ScrollView* scroll = conversation_scroll.get();
  if (!scroll) return;
  std::vector<ConversationRow> rows;
  {
    const Conversations& conversations = model_.social().conversations();
    const auto lines = conversations.find(key);
    rows = conversation_rows(shown.name.toStdString(), shown.mark.toStdString(),
                             lines == conversations.end() ? std::vector<ConversationLine>{} : lines->second);
  }
  std::vector<std::string> links;
  for (const ConversationRow& row : rows)
    if (row.kind == ConversationRow::Kind::Media) links.push_back(row.text);
  media::mark_on_screen(*media_.cache, links);

  // The scroller is drawn over the view's right edge: the lines keep clear
  // of it, so it never covers the end of an outgoing line.
  const double width = std::max(scroll->content_view()->bounds().width - platform::ScrollView::scroller_width(), 1.0);
  std::vector<Row> views;
  double height = 8;
  for (const ConversationRow& row : rows) {
    switch (row.kind) {
      case ConversationRow::Kind::Empty: {
        views.push_back({name_row(row, {0, 0, width, 20}, false, palette::secondary_text), 20});
        break;
      }
      case ConversationRow::Kind::RunHeader: {
        auto* header = new View({0, 0, width, 18});
        StaticLabel* label =
            name_row(row, {0, 0, width, 18}, true, row.outgoing ? palette::accent_line : palette::whisper_name);
        label->set_alignment(side(row.outgoing));
        header->add_subview(label);
        views.push_back({header, 18, true});
        height += kRunGap;
        break;
      }
      case ConversationRow::Kind::Body: views.push_back(body_row(row.text, row.outgoing, width)); break;
      case ConversationRow::Kind::Media:
        views.push_back(media_row(media_, downloader_.get(), row.text, row.outgoing, width));
        break;
      case ConversationRow::Kind::Failure: views.push_back(failure_row(row.text, row.outgoing, width)); break;
    }
    height += views.back().height;
  }

  // The reader's distance below the top, unless they read the end (the
  // document is not flipped: its end is at y 0).
  std::optional<double> from_top;
  if (!from_the_end && scroll->document_view()) {
    const Rect d = scroll->document_rect();
    const Rect v = scroll->visible_rect();
    if (v.y > d.y + 4) from_top = d.max_y() - v.max_y();
  }

  const double document_height = std::max(height, scroll->visible_rect().height);
  auto* document = new View({0, 0, width, document_height});
  double cursor = document_height - 4;
  for (const Row& row : views) {
    if (row.opens_run) cursor -= kRunGap;
    row.view->set_origin({0, cursor - row.view->frame().height});
    document->add_subview(row.view);
    cursor -= row.height;
  }
  scroll->set_document_view(document);
  // A picture that arrives, or a line, moves nobody who reads further up.
  scroll->scroll_to({0, from_top ? document_height - scroll->visible_rect().height - *from_top : 0});
}

}  // namespace app::desktop
