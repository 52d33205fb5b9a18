#pragma once

#include <QPointer>

#include <cstdint>
#include <variant>

#include "app/platform/box.hpp"
#include "app/platform/label.hpp"
#include "app/platform/text_view.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

class PointerButton;

// Where a software update stands; the panel shows one of these.
struct UpdateState {
  struct Idle {};
  struct Checking {};
  struct Available {};
  struct Downloading {
    double progress = 0;  // 0 to 1
  };
  struct Extracting {
    double progress = 0;  // 0 to 1
  };
  struct Ready {};
  struct Installing {};
  struct Current {};
  struct Error {};

  // The kinds in tag order.
  std::variant<Idle, Checking, Available, Downloading, Extracting, Ready, Installing, Current, Error> value;

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(value);
  }
};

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

}  // namespace app::desktop
