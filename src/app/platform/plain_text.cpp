#include "app/platform/plain_text.hpp"

#include <QFontMetricsF>
#include <QTextDocument>

namespace app::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// What one UTF-16 unit shows as; itself when it shows as it is.
char16_t visible(char16_t c) {
  if (c == u'\t') return u' ';
  // U+2400 to U+241F picture U+0000 to U+001F.
  if (c < 0x20) return char16_t(0x2400 + c);
  if (c == 0x7F) return 0x2421;
  if (c >= 0x80 && c <= 0x9F) return kReplacement;
  // A line or paragraph separator breaks the line as a line feed does.
  if (c == 0x2028 || c == 0x2029) return 0x2424;
  // Embeddings and overrides would reorder what follows them, and an
  // isolate's end would close the one the text is shown in.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return kReplacement;
  return c;
}

QString isolated(const QString& text) {
  if (text.isEmpty()) return text;
  QString out;
  out.reserve(text.size() + 2);
  out += QChar(kFirstStrongIsolate);
  out += text;
  out += QChar(kPopDirectionalIsolate);
  return out;
}

}  // namespace

QString visible_controls(const QString& text) {
  QString out = text;
  // Most text holds nothing to replace: no copy then.
  for (qsizetype i = 0; i < out.size(); ++i) {
    const char16_t c = out.at(i).unicode();
    const char16_t shown = visible(c);
    if (shown != c) out[i] = QChar(shown);
  }
  return out;
}

QString shown_plain_text(const QString& text) { return isolated(visible_controls(text)); }

QString elided_plain_text(const QString& text, const QFont& font, double width) {
  return isolated(QFontMetricsF(font).elidedText(visible_controls(text), Qt::ElideRight, width));
}

QString plain_tool_tip_text(const QString& text) {
  const QString shown = visible_controls(text);
  // Qt reads a tooltip as HTML exactly when this says it may be; what it
  // reads as plain text shows as it is.
  if (!Qt::mightBeRichText(shown)) return shown;
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() + QStringLiteral("</p>");
}

QString without_isolates(QString shown) {
  shown.remove(QChar(kFirstStrongIsolate));
  shown.remove(QChar(kPopDirectionalIsolate));
  return shown;
}

}  // namespace app::platform
