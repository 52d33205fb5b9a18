#pragma once

#include "app/desktop/model/social_change.hpp"
#include "app/desktop/model/window_change.hpp"

namespace app::desktop {

// What one event or one decision of the user changed: the chat views' part
// and the social part, each in the order it happened.
struct ModelChanges {
  WindowChanges window;
  SocialChanges social;
  bool empty() const { return window.empty() && social.empty(); }
};

}  // namespace app::desktop
