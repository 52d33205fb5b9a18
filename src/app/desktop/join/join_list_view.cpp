// The join dialog's list: rows under section headers, drawn anew whenever
// the search, the selection or what the session reported changes.
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "app/desktop/join/join_controller.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"

namespace app::desktop {
namespace join {

using platform::Color;
using platform::Rect;
using platform::View;

namespace {

struct KindLook {
  const char* section;  // none for the typed row
  const char* glyph;
  Color accent;
};

KindLook look(Kind kind) {
  switch (kind) {
    case Kind::Group: return {"Groups", "\u25C6", {0.98, 0.72, 0.26, 1}};
    case Kind::Channel: return {"Battle.net channels", "#", {0.45, 0.60, 0.78, 1}};
    case Kind::Community: return {"Communities", "\u25C7", {0.44, 0.78, 0.62, 1}};
    case Kind::Typed: break;
  }
  return {nullptr, "+", {1.0, 0.55, 0.16, 1}};
}

// The width a one-line label needs for its text: the advance and the
// label's two-point insets, rounded up.
double fitted_width(const QString& text, const QFont& font) {
  return std::ceil(QFontMetricsF(font).horizontalAdvance(text) + 4);
}

Color with_alpha(Color c, double alpha) {
  c.a = alpha;
  return c;
}

// The section title, sized to its text, and the rule that runs on from it
// to the right edge. `top` is the header's upper edge.
void add_section_header(View* document, const char* title, double top, double width) {
  const QFont font = platform::font(platform::FontName::EurostileBold, 12);
  StaticLabel* label = make_metric_label(QString::fromUtf8(title), {12, top, std::max(width - 24, 0.0), 35}, font,
                                         palette::secondary_text);
  Rect f = label->frame();
  f.width = fitted_width(label->text(), font);
  label->set_frame(f);
  document->add_subview(label);
  const double x = 12 + f.width + 12;
  if (x < width)
    document->add_subview(make_fill_box({x, std::round(f.y + f.height / 2), width - x, 1}, palette::panel_border));
}

void add_row_icon(View* row, const Channel& channel) {
  const KindLook kind = look(channel.kind);
  if (channel.icon) {
    auto* icon = new platform::ImageView({12, 7, 30, 30}, channel.icon);
    icon->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
    row->add_subview(icon);
    return;
  }
  row->add_subview(make_box({12, 7, 30, 30}, with_alpha(kind.accent, 0.14), kind.accent, 1, 2));
  StaticLabel* glyph = make_metric_label(QString::fromUtf8(kind.glyph), {12, 0, 30, 44},
                                         platform::font(platform::FontName::EurostileBold, 15), kind.accent);
  glyph->set_alignment(platform::TextAlignment::Center);
  row->add_subview(glyph);
}

void add_channel_row_labels(View* row, const Channel& channel, double width) {
  const QFont name_font = platform::font(platform::FontName::RavovureDarive, 13);
  const QString name_text = QString::fromStdString(channel.name);
  const double name_width = std::max(width - 230, 0.0);
  StaticLabel* name = make_metric_label(name_text, {54, 0, name_width, 44}, name_font, palette::primary_text);
  // A long group name keeps to its line; the row is 44 points high.
  name->set_truncates_tail(true);
  row->add_subview(name);
  if (!channel.detail) return;
  // A detail longer than its 160 points ("Private — needs an invitation")
  // reaches left over what the name leaves free, and is cut with "…" only
  // when that is not enough.
  const QFont detail_font = platform::font(platform::FontName::EurostileRegular, 12);
  const QString detail_text = QString::fromStdString(*channel.detail);
  const double right = width - 16;
  const double name_end = 54 + std::min(name_width, fitted_width(name_text, name_font));
  const double room = std::max(160.0, right - name_end - 8);
  const double detail_width = std::clamp(fitted_width(detail_text, detail_font), 160.0, room);
  StaticLabel* detail =
      make_metric_label(detail_text, {right - detail_width, 0, detail_width, 44}, detail_font, palette::secondary_text);
  detail->set_alignment(platform::TextAlignment::Right);
  detail->set_truncates_tail(true);
  row->add_subview(detail);
}

}  // namespace
}  // namespace join

void JoinController::render_join_list() {
  platform::ScrollView* list = join_list.get();
  if (!list) return;

  std::vector<join::Channel> rows;
  {
    const SocialModel& social = model_.social();
    join::Sources sources{
        join_search_text().toStdString(), model_.open_channel_keys(),    &social.group_names(), &social.own_groups(),
        &social.conference_ids(),         &social.group_search_results()};
    rows = join::build_rows(sources, assets_);
  }
  join_selection = join::clamp_selection(join_selection, rows.size());

  const platform::Rect visible = list->visible_rect();
  const double width = std::max(visible.width, 1.0);
  const double height = join::document_height(rows, visible.height);
  auto* document = new platform::View({0, 0, width, height});
  std::optional<platform::Rect> selected_rect;
  if (rows.empty()) {
    document->add_subview(make_label(QStringLiteral("No channels match."), {14, height - 40, 320, 22}, 14, false,
                                     palette::secondary_text));
  }
  double cursor = height;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const join::Channel& row = rows[i];
    const bool header = row.kind != join::Kind::Typed && (i == 0 || row.kind != rows[i - 1].kind);
    if (header) {
      cursor -= join::kHeaderHeight;
      join::add_section_header(document, join::look(row.kind).section, cursor, width);
    }
    cursor -= join::kRowHeight;
    const bool selected = i == join_selection;
    PointerButton* button =
        make_list_row_button(actions_, QString(), [this](platform::View* sender) { select_join_row(sender); },
                             {0, cursor, width, join::kRowHeight}, selected, {0.07, 0.19, 0.37, 0.96},
                             {0.24, 0.61, 0.9, 1}, {0.02, 0.62, 1.0, 0.86});
    button->set_tag(int(i));
    button->set_bordered(false);
    join::add_row_icon(button, row);
    join::add_channel_row_labels(button, row, width);
    document->add_subview(button);
    if (selected)
      selected_rect =
          platform::Rect{0, cursor, width, header ? join::kRowHeight + join::kHeaderHeight : join::kRowHeight};
  }

  // The reader keeps their place across the rebuild; then the selected row
  // comes into view.
  const platform::Point origin{visible.x, visible.y};
  list->set_document_view(document);
  list->scroll_to(origin);
  if (selected_rect) list->scroll_rect_to_visible(*selected_rect);
  *join_rows.borrow_mut() = std::move(rows);
}

}  // namespace app::desktop
