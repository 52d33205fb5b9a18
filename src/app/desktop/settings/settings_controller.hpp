#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/desktop/account/settings_opener.hpp"
#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/settings/help_bubble.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/model/social_change.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/store/defaults.hpp"
#include "app/platform/animation.hpp"
#include "app/platform/box.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/label.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/view.hpp"
#include "chat/blocked_account.hpp"

namespace app::desktop {

class ChatWindowModel;
class SettingsPageButton;
class SocialModel;
struct TranscriptOptions;

// The views the window shows and hides the settings panel by, as it does
// every panel.
struct SettingsFrame {
  platform::View* overlay = nullptr;
  platform::View* dimmer = nullptr;
  platform::View* modal = nullptr;
};

// The settings panel: owns its pages and sidebar, the chat switches' boxes
// and marks, the background tiles with their rings, the help bubble and the
// Privacy page's list, with the cross-fade between pages and the closing in
// progress. The user's choices are saved at once in `defaults`: the scene
// (`chat_background_index`, the window's) shows beneath the transcript, the
// switches are the chat model's transcript options, whose changes go out
// through `changes`. The panel opens and closes through `overlays`. Main
// thread only.
class SettingsController : public QObject,
                           public ChangeListener,
                           public OverlayListener,
                           public HelpTips,
                           public SettingsOpener {
 public:
  // Whichever panel closed, the settings panel is no longer closing.
  void overlay_closed() override { settings_closing = false; }

  SettingsController(const AppAssets& assets, ChatWindowModel& model, ChangeDispatcher& changes,
                     OverlayController& overlays, Defaults& defaults, std::size_t& chat_background_index);

  // The blocked accounts redraw when the social model says they changed.
  void social_changed(const SocialChanges& changes) override { apply_social_changes(changes, social_); }

  // Builds the panel, hidden, over `content`, and hands its frame to the
  // overlays, drawn with the chosen scene, the switches, the blocked
  // accounts and the current page; its controls reach `actions`. Building
  // twice is fatal ("privacy list is built once").
  void build_settings_panel(WindowActions& actions, platform::View* content);

  // The Settings… command: the panel opens unless another panel is open.
  void request_settings();
  // The panel opens, centred, unless it is on screen or not built.
  void show_settings() override;
  // The panel closes with its help bubble, once for several requests.
  void close_settings();

  // The view beneath the transcript that shows the chosen scene (none when
  // no scene loaded); the scene shows in it at once, and `shown` runs after
  // each scene it shows (what lies beneath the transcript changed).
  void show_scene_in(platform::ImageView* view, std::function<void()> shown = {});
  // The chosen scene shows beneath the transcript and its tile is lit.
  void select_chat_background();
  // A background tile was clicked: its scene is chosen and saved, and its
  // ring flashes. A tag that names no loaded scene does nothing.
  void select_settings_background(const platform::View* sender);
  // A chat switch was clicked (its tag is its row of kChatToggles): the
  // option flips, is saved, and the transcript redraws. Any other tag does
  // nothing.
  void toggle_chat_setting(const platform::View* sender);
  // The hover look of a help tip's control: a chat toggle's check box or a
  // background tile, which shows again whether its scene is the chosen one
  // once the pointer left it.
  void style_background_tile(int key, bool hovered);
  // The tile's or toggle's look follows the pointer, and the help bubble of
  // `key` shows beside `control` while the panel is open.
  void help_tip_hovered(int key, platform::View* control, bool hovered) override;
  // Every page at rest, only the current one shown, and the sidebar lit
  // for it.
  void show_current_page();
  // The sidebar look for the page shown.
  void style_page_buttons();
  // Cross-fades to the page of the sidebar button tagged `tag`; nothing
  // when it names no page or the page shown.
  void select_page(int tag);
  // Each chat switch's mark shows while its option is on.
  void show_check_marks(const TranscriptOptions& options);
  // Every tile at rest, the one of scene `selected` lit.
  void style_tiles(std::size_t selected);
  // The hover look of a help tip's control: a chat switch's check box or a
  // background tile. True when a tile's hover ended, so that the window
  // draws the selected scene's tile again.
  bool style_tip_control(int key, bool hovered);
  // A short flash of the ring of the tile of scene `index`.
  void flash_ring(std::size_t index);
  // The help bubble of `key` shows beside `control` in `modal` while the
  // panel is open, and goes when the pointer leaves its control.
  void tip_hovered(int key, platform::View* control, bool hovered, bool panel_open, platform::View* modal);
  // Takes the help bubble on screen, if any, off the panel.
  void remove_help_bubble();
  // The Privacy page's count and list.
  void render_blocked_accounts(const std::vector<chat::BlockedAccount>& accounts);
  // Redraws what of the panel the social model's changes touch: the
  // Privacy page when the blocked accounts changed.
  void apply_social_changes(const SocialChanges& changes, const SocialModel& social);

  // Sidebar buttons and pages, index = tag = page: Appearance, Chat, Privacy.
  std::vector<QPointer<SettingsPageButton>> settings_page_buttons;
  std::vector<QPointer<platform::View>> settings_pages;
  // The page shown; kept while the panel is closed, not across launches.
  std::size_t settings_page = 0;
  // Raised by every animated page switch: only the latest switch's
  // cross-fade decides which page stays.
  std::uint64_t settings_page_generation = 0;
  // A close has begun; further closes wait until its animation ends.
  bool settings_closing = false;
  // The chat switches' check boxes and marks, in the order of kChatToggles.
  std::vector<QPointer<platform::Box>> setting_check_boxes;
  std::vector<QPointer<platform::ImageView>> setting_check_marks;
  QPointer<platform::View> help_bubble;
  bool help_bubble_shown = false;
  int help_bubble_key = 0;
  // Tile i of the Appearance page and its highlight ring, in scene order.
  std::vector<QPointer<platform::Box>> background_tiles;
  std::vector<QPointer<platform::Box>> background_rings;
  Piece<platform::ScrollView> privacy_list{"privacy list"};
  Piece<platform::Label> privacy_count{"privacy count"};

 private:
  SettingsFrame build(WindowActions& actions, platform::View* content);
  void build_appearance_page(WindowActions& actions, platform::View* page);
  void build_chat_page(WindowActions& actions, platform::View* page);
  void build_privacy_page(platform::View* page);

  const AppAssets& assets_;
  ChatWindowModel& model_;
  const SocialModel& social_;
  ChangeDispatcher& changes_;
  OverlayController& overlays_;
  Defaults& defaults_;
  std::size_t& chat_background_index_;
  QPointer<platform::ImageView> scene_view_;
  std::function<void()> scene_shown_;
};

// Swaps the settings pages only when no later page switch started since:
// every page but the new one ends hidden.
platform::Completion swap_settings_page_block(SettingsController* controller, platform::View* old_page,
                                              platform::View* new_page, std::uint64_t generation);

}  // namespace app::desktop
