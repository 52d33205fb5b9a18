#pragma once

#include <QString>

#include "app/desktop/settings/chat_toggles.hpp"
#include "app/desktop/settings/help_bubble.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/settings/settings_rules.hpp"
#include "app/platform/attributed_text.hpp"
#include "app/platform/box.hpp"
#include "app/platform/image_view.hpp"

// The settings panel's own controls: sidebar buttons, the chat toggles and
// the background tiles. Each builder adds its views to the page it is given
// in the panel's drawing order. Main thread only.
namespace app::desktop {

// The sidebar title: one run in "EurostileExt-Med" 12 in `color`, left
// aligned; the button starts its first line kPageTitleIndent points in.
platform::AttributedString settings_page_title(const QString& text, platform::Color color);
inline constexpr double kPageTitleIndent = 18;

// A sidebar button: the idle or active nine-patch stretched behind an
// attributed title.
class SettingsPageButton : public PointerButton {
 public:
  SettingsPageButton(WindowActions* target, int tag, platform::Rect frame, Trigger trigger);
  const platform::AttributedString& attributed_title() const { return title_; }
  void set_attributed_title(platform::AttributedString title);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  platform::AttributedString title_;
};

SettingsPageButton* make_settings_page_button(WindowActions& actions, const QString& title, int tag,
                                              platform::Rect frame, Trigger trigger);

// The row of the chat switch at `index` of kChatToggles, tagged with it;
// only the 30 x 30 button reacts to clicks.
struct SettingToggle {
  platform::Box* row = nullptr;
  platform::Label* label = nullptr;
  platform::Box* check_box = nullptr;
  platform::ImageView* check_mark = nullptr;
  HoverButton* button = nullptr;
};
SettingToggle make_setting_toggle(WindowActions& actions, HelpTips& tips, platform::View* page, std::size_t index,
                                  Trigger trigger);
// The check box at rest or under the pointer.
void style_setting_check_box(platform::Box* check_box, bool hovered);

// One background tile: the whole tile is its button.
struct BackgroundTile {
  platform::Box* tile = nullptr;
  platform::ImageView* picture = nullptr;
  platform::Label* name = nullptr;
  platform::Box* ring = nullptr;
  HoverButton* button = nullptr;
};
BackgroundTile make_background_tile(WindowActions& actions, HelpTips& tips, platform::View* page, std::size_t index,
                                    const QString& name, ImageRef image, Trigger trigger);
void apply_tile_style(platform::Box* tile, const TileStyle& style);

}  // namespace app::desktop
