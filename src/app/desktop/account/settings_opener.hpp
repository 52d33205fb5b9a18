#pragma once

namespace app::desktop {

// The settings panel, which lies above the account area: the account
// menu's SETTINGS opens it. Main thread only.
class SettingsOpener {
 public:
  virtual ~SettingsOpener() = default;
  virtual void show_settings() = 0;
};

}  // namespace app::desktop
