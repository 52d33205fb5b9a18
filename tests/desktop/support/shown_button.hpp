#pragma once

// The shown button under `root` whose title or tooltip is `name`, as a user
// finds it by what it says.

#include <QString>

#include "app/desktop/controls/pointer_button.hpp"
#include "app/platform/view.hpp"

namespace desktop_test {

inline app::desktop::PointerButton* shown_button(app::platform::View* root, const QString& name) {
  for (app::platform::View* v : root->subviews()) {
    if (auto* b = dynamic_cast<app::desktop::PointerButton*>(v);
        b && (b->title() == name || b->toolTip() == name) && b->isVisible())
      return b;
    if (app::desktop::PointerButton* inside = shown_button(v, name)) return inside;
  }
  return nullptr;
}

}  // namespace desktop_test
