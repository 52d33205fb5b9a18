/*
 * Draws channel tabs and asks for a new layout when the bar's width changes. The bar compares its
 * width with the one last laid out and runs the callback it was built with. A tab button works out
 * its cut title from its current width at each call, and painting and tooltip both go through that
 * title, so they agree on what is visible.
 */
#include "app/desktop/chat/tab_bar.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <utility>

#include "app/platform/image_view.hpp"
#include "app/platform/plain_text.hpp"

namespace app::desktop {
namespace {

constexpr double kHeadIndent = 14;
constexpr double kTailIndent = 38;

}  // namespace

void TabBar::frame_did_change() {
  // A move or a change of height alone stops here. The width is stored before the callback runs,
  // so a frame change inside it at the same width starts no second layout.
  if (frame().width == laid_out_width_) return;
  laid_out_width_ = frame().width;
  if (relayout_) relayout_();
}

namespace {

// The unread mark after a tab's name (tab_strip.hpp).
const QString kUnreadMark = QStringLiteral("  \u2022");

// The title's name and its unread mark, if any.
std::pair<QString, QString> name_and_mark(const QString& title) {
  if (title.endsWith(kUnreadMark)) return {title.chopped(kUnreadMark.size()), kUnreadMark};
  return {title, QString()};
}

}  // namespace

QString TabButton::shown_title() const {
  const double room = std::max(0.0, frame().width - kHeadIndent - kTailIndent);
  const auto [name, mark] = name_and_mark(title());
  if (mark.isEmpty()) return platform::elided_plain_text(title(), title_font(), room);
  // The mark's width comes off first: a 182 point tab has 182 - 14 - 38 = 130 points for text, and
  // the name gets what the mark leaves.
  const double for_mark = QFontMetricsF(title_font()).horizontalAdvance(mark);
  return platform::elided_plain_text(name, title_font(), std::max(0.0, room - for_mark)) + mark;
}

QString TabButton::tool_tip() const {
  const QString own = PointerButton::tool_tip();
  if (!own.isEmpty()) return own;
  const QString name = name_and_mark(title()).first;
  // Compared without the unread mark, so the mark alone never brings up a tooltip.
  const QString shown = name_and_mark(platform::without_isolates(shown_title())).first;
  return shown == platform::visible_controls(name) ? QString() : name;
}

void TabButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0, 0, width(), height());
  const platform::ImageRef& shown = highlighted() && alternate_image() ? alternate_image() : image();
  if (shown) platform::draw_image(p, *shown, r, image_scaling());
  platform::Color c = content_tint();
  if (!is_enabled()) c.a *= 0.5;
  p.setPen(c.qt());
  p.setFont(title_font());
  const QRectF text_box(kHeadIndent, 0, std::max(0.0, r.width() - kHeadIndent - kTailIndent), r.height());
  p.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown_title());
}

}  // namespace app::desktop
