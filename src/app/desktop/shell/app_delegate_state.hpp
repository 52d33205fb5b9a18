#pragma once

#include <QPointer>

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "app/connection/client_event.hpp"
#include "app/connection/client_command.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/desktop/controls/pointer_tracker.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/media/media_cache.hpp"
#include "app/desktop/media/media_download.hpp"
#include "app/desktop/model/borrow_cell.hpp"
#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/model/receive_time.hpp"
#include "app/desktop/shell/pump_timer.hpp"

namespace app::desktop {

class ChatWindowModel;
class ModalWindow;
class ValtriceFieldEditor;

// What the window's areas share, held by the one AppDelegate: the links to
// the network thread, the launch check's state, the resources, caches and
// shared objects, the main window with its pump timer, the chosen chat
// background, and the chat model with the dispatcher of its changes. Each
// area's own state and views are its controller's. Main thread only, apart from the media objects, which
// carry their own mutexes.
//
// Views that are built once are Pieces: set by the window's construction,
// never replaced, and a second set is fatal ("window is built once").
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
};

}  // namespace app::desktop
