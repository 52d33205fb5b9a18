// Text fields at the height of their font's line show whole glyphs, and
// every field of the main window draws the window's one short caret.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "app/desktop/controls/field_editor.hpp"
#include "app/platform/font.hpp"
#include "app/platform/text_field.hpp"
#include "fixture.hpp"

namespace {

// The first and last rows of an image with a bright (glyph) pixel.
std::pair<int, int> ink_rows(const QImage& image) {
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 100) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return {top, bottom};
}

TEST(TextField, AtTheMetricHeightAccentsAndDescendersShowWhole) {
  desktop_test::app();
  const QString text = QStringLiteral("ÉÅÇjgpqy Ñ");
  // 16 points, and sizes whose line rounds tighter around the glyphs.
  for (double size : {16.0, 12.0, 14.5, 17.0}) {
    const QFont font = app::platform::font(app::platform::FontName::RavovureDarive, size);
    const auto m = app::platform::metrics(font);
    QImage reference(400, 80, QImage::Format_RGB32);
    reference.fill(Qt::black);
    {
      QPainter p(&reference);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QPointF(4, 40), text);
    }
    const auto [ref_top, ref_bottom] = ink_rows(reference);

    app::platform::View window({0, 0, 400, 80});
    window.setAutoFillBackground(true);
    window.setAttribute(Qt::WA_NoSystemBackground, false);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Qt::black);
    window.setPalette(pal);
    auto* field = new app::platform::TextField({10, 20.4, 300, std::ceil(m.ascender - m.descender)});
    field->set_font(font);
    field->set_text_color({1, 1, 1, 1});
    field->set_text(text);
    window.add_subview(field);
    window.show();
    const auto [top, bottom] = ink_rows(window.grab().toImage());
    EXPECT_EQ(bottom - top, ref_bottom - ref_top) << "size " << size << ": rows of ink cut off";
  }
}

TEST(TextField, EveryFieldOfTheWindowDrawsTheSharedShortCaret) {
  desktop_test::Window w;
  auto* first = new app::platform::TextField({34, 30, 400, 24});
  auto* second = new app::platform::TextField({34, 90, 400, 24});
  for (auto* field : {first, second}) {
    field->set_font(app::platform::font(app::platform::FontName::RavovureDarive, 13));
    w.window->content_view()->add_subview(field);
  }
  w.show();
  EXPECT_EQ(first->caret_shaper(), w.delegate->field_editor());
  EXPECT_EQ(second->caret_shaper(), first->caret_shaper()) << "one editor for all";
  second->focus();
  desktop_test::settle();
  second->line_edit()->set_caret_on(true);
  second->grab();
  const auto m = app::platform::metrics(second->field_font());
  EXPECT_NEAR(second->line_edit()->painted_caret().height(), m.cap_height + 3, 1e-6);

  app::platform::TextField alone({0, 0, 200, 24});
  EXPECT_EQ(alone.caret_shaper(), nullptr) << "outside the main window: the whole line";
}

}  // namespace

namespace {

// A bound counts characters as the chat server does, one for each Unicode
// scalar value (a letter outside the first plane is one, not two): an edit
// past it is refused whole and the field keeps what it held.
TEST(TextField, ABoundRefusesWholeEditsCountedInCharacters) {
  desktop_test::app();
  app::platform::TextField field({0, 0, 300, 20});
  field.set_max_characters(4, QStringLiteral("At most four."));
  QLineEdit* edit = field.line_edit();
  const QString lute = QString::fromUcs4(U"\U0001D11E");  // two UTF-16 units, one character
  edit->insert(lute + lute + lute);
  EXPECT_EQ(field.text(), lute + lute + lute);
  edit->insert(lute);
  EXPECT_EQ(field.text(), lute + lute + lute + lute) << "four characters, eight UTF-16 units";
  edit->insert(QStringLiteral("a"));
  EXPECT_EQ(field.text(), lute + lute + lute + lute) << "the fifth is refused";
  edit->clear();
  edit->insert(QStringLiteral("ab"));
  edit->insert(QStringLiteral("cde"));
  EXPECT_EQ(field.text().toStdString(), "ab") << "a paste that does not fit is refused whole, not cut";
  field.set_text(QStringLiteral("set by the program"));
  EXPECT_EQ(field.text().toStdString(), "set by the program");
}

}  // namespace
