/*
 * Narrows a text caret from the full line height to roughly the capitals, measuring the font
 * afresh on each call, and fills the slot that owns the shared editor.
 */
#include "app/desktop/controls/field_editor.hpp"

#include <cmath>

#include "app/desktop/model/fatal.hpp"
#include "app/platform/font.hpp"

namespace app::desktop {

QRectF short_caret_rect(const QRectF& rect, std::optional<CaretFont> font) {
  if (!font) return rect;
  const double c = font->cap_height;
  const double d = std::fabs(font->descender);
  if (!(c > 0) || !(rect.height() > c + 3)) return rect;
  const double top = rect.y() + rect.height() - d - c - 1.5;
  // A deep descender can still push the top out: height 13, capitals 9, descender 3 gives 0.5
  // above the line.
  if (top < rect.y()) return rect;
  return QRectF(rect.x(), top, rect.width(), c + 3);
}

QRectF ValtriceFieldEditor::shape(const QRectF& rect, const QFont& font) const {
  const platform::FontMetrics m = platform::metrics(font);
  return short_caret_rect(rect, CaretFont{m.cap_height, m.descender});
}

namespace field_editor {

void create_shared(std::unique_ptr<ValtriceFieldEditor>& slot) {
  auto editor = std::make_unique<ValtriceFieldEditor>();
  // Checked after construction, so a slot filled meanwhile is caught too.
  if (slot) fatal("field editor is initialized once");
  slot = std::move(editor);
}

}  // namespace field_editor
}  // namespace app::desktop
