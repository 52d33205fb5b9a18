#pragma once

#include <QRectF>

#include <memory>
#include <optional>

#include "app/platform/text_field.hpp"

namespace app::desktop {

struct CaretFont {
  double cap_height = 0;
  double descender = 0;  // negative below the baseline
};

// The short caret: from 1.5 points below the baseline up to 1.5 points
// above the capitals, instead of the whole line. `rect` has its origin at
// the top left. The rectangle stays as it is without a font, for a font
// without capitals, or when the line is too short for the rule.
// Example: (x, 100, 1, 17) with cap height 9.2 and descender -3.1 becomes
// (x, 103.2, 1, 12.2).
QRectF short_caret_rect(const QRectF& rect, std::optional<CaretFont> font);

// The one field editor of the window: every text field draws its caret
// through it.
class ValtriceFieldEditor : public platform::CaretShaper {
 public:
  QRectF shape(const QRectF& rect, const QFont& font) const override;
};

namespace field_editor {
// Fills the empty slot with the shared editor; a slot found filled while
// creating is fatal (re-entrant initialisation).
void create_shared(std::unique_ptr<ValtriceFieldEditor>& slot);
}  // namespace field_editor

}  // namespace app::desktop
