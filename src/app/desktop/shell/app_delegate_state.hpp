#pragma once

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/connection/client_event.hpp"
#include "chat/blocked_account.hpp"
#include "app/desktop/model/borrow_cell.hpp"
#include "app/desktop/model/channel_tab.hpp"
#include "app/desktop/media/media_cache.hpp"
#include "app/desktop/media/media_download.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/model/receive_time.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/model/social_rules.hpp"
#include "app/desktop/overlays/overlay_views.hpp"
#include "app/desktop/controls/pointer_tracker.hpp"
#include "app/desktop/shell/pump_timer.hpp"
#include "app/platform/box.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/label.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/text_field.hpp"
#include "app/platform/text_view.hpp"
#include "app/platform/view.hpp"
#include "chat/chat_friend.hpp"

namespace update_bridge {
struct UpdateController;
}

namespace app::desktop {

class AppDelegate;
class ChatWindowModel;
class ModalWindow;
class ValtriceFieldEditor;

// Everything the window knows, held by the one AppDelegate. Main thread
// only, apart from the media objects, which carry their own mutexes.
//
// The fields come in blocks, one per area of the window; an area keeps its
// own fields in its own block. Views that are built once are Pieces: set by
// the window's construction, never replaced, and a second set is fatal
// ("roster count is built once").
struct AppDelegateState {
  AppDelegateState();
  ~AppDelegateState();
  AppDelegateState(const AppDelegateState&) = delete;
  AppDelegateState& operator=(const AppDelegateState&) = delete;

  // ---- Link to the network thread (event pump) ----
  // Every command to the network thread goes through `commands`; `events`
  // is read only by the event pump. What the connection overlay shows and
  // the sessions asked for are the connection area's
  // (ConnectionController).
  connection::CommandSender commands;
  BorrowCell<connection::EventReceiver> events{"events"};
  // The room the pump lends the event queue between drains.
  std::vector<connection::ClientEvent> drained_events;

  // ---- Launch: the first connection waits for the launch update check ----
  // The connection area holds the first connection until the launch hands
  // it out (ConnectionController::take_first_connection). Update events
  // are gated while the silent launch check runs.
  bool launch_check_running = false;
  // How long the launch check may hold the first connection.
  std::chrono::milliseconds launch_check_limit{5000};
  // A settings failure told before the first session's sign-in, which
  // rebuilds the chat area and its line with it: told again after it.
  std::optional<std::string> early_settings_failure;
  bool first_sign_in_seen = false;

  // ---- Resources, caches and shared objects ----
  AppAssets assets;
  BorrowCell<Portraits> portraits{"portraits"};
  media::Shared media;
  // Created at start-up; absent in tests that fetch nothing.
  std::unique_ptr<media::Downloader> media_downloader;
  TimeFormatter time_formatter;
  std::unique_ptr<ValtriceFieldEditor> field_editor;

  // ---- Main window ----
  Piece<ModalWindow> window{"window"};
  // Ticks while there is work and sleeps until woken otherwise.
  Piece<PumpTimer> poll_timer{"timer"};
  // The pointer as the window's own events report it; absent before launch,
  // when the pump asks the platform where the pointer is.
  QPointer<PointerTracker> pointer_tracker;

  // ---- Chat area ----
  // The validated "chatBackgroundIndex": below the number of loaded scenes,
  // or 0. The user's choice, read at start; the views are the chat
  // controller's and the toast controller's.
  std::size_t chat_background_index = 0;

  // ---- The chat as data: tabs with their transcripts and member lists,
  // pending joins, waiting member lists, the roster filter, the stage ----
  // The model lives apart from the state, so that what reads the state
  // does not see the model's header and a change to the model rebuilds
  // only what uses it; `model` is the name to use.
  const std::unique_ptr<ChatWindowModel> owned_model;
  ChatWindowModel& model;
  // Where the model's changes go: every area subscribes to what it draws.
  ChangeDispatcher changes;

  // ---- The areas' views ----
  // Tabs, transcript, header and composer are the chat controller's; the
  // roster column and member cards the roster controller's; the friends
  // panel SocialController's (its lists are the social model's); the join
  // dialog JoinController's; the settings panel SettingsController's.

  // ---- Account button and account menu ----
  // The button and the menu's views live with its controller
  // (AccountMenuController), with the sign-out waiting for its answer.

  // ---- Toasts and group invitations ----
  // The cards are the toast controller's (AppDelegate::toasts), the
  // invitations the social model's.

  // ---- Update panel and updater: UpdatePanelController ----
};

}  // namespace app::desktop
