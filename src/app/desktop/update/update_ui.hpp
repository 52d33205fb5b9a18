#pragma once

#include <QPointer>

#include <string_view>

#include "app/platform/box.hpp"
#include "app/platform/label.hpp"
#include "app/platform/text_view.hpp"
#include "app/platform/view.hpp"
#include "update_bridge/update_panel_model.hpp"

namespace app::desktop {

class PointerButton;

// Where a software update stands; the panel shows one of these.
using UpdateState = update_bridge::UpdateState;

// The update panel: its views, built once at launch, and its state.
struct UpdateUi {
  QPointer<platform::View> overlay;  // a ModalShield
  QPointer<platform::Box> dimmer;
  QPointer<platform::View> modal;
  QPointer<platform::Label> headline;
  QPointer<platform::Label> summary;
  QPointer<platform::TextView> notes;
  QPointer<platform::Label> status;
  QPointer<platform::Box> progress_fill;
  QPointer<PointerButton> primary;
  QPointer<PointerButton> secondary;
  UpdateState stage;
};

// Writes the panel's texts, colours, buttons and bar for its stage; does
// not present it. Main thread only.
void render_update_state(UpdateUi& ui);
// Writes one look onto the panel's views (the texts, the buttons, the bar).
void render_update_look(UpdateUi& ui, const update_bridge::UpdatePanelLook& look);

// Shows release notes, or a message, in the notes view: `format` is
// "markdown", "html" or "plain-text" (anything else counts as plain text).
// Main thread only.
void render_release_notes(platform::TextView* notes, std::string_view text, std::string_view format);

}  // namespace app::desktop
