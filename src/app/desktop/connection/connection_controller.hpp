#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include <string>

#include "app/connection/client_command.hpp"
#include "app/connection/client_event.hpp"
#include "app/connection/connection_stage.hpp"
#include "app/desktop/connection/connection_presentation.hpp"
#include "app/desktop/connection/session_requests.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/platform/box.hpp"
#include "app/platform/label.hpp"

namespace app::desktop {

class ChangeDispatcher;
class ChatWindowModel;
class OverlayController;
struct TimeFormatter;
class WindowActions;

// What a connection's states ask of the window around the connection area,
// every area at once, which the shell alone reaches. Main thread only.
class ConnectionListener {
 public:
  virtual ~ConnectionListener() = default;
  // A sign-in starts: every area forgets the last session (the tabs come
  // back from the saved channels, the account's lists and groups go)
  // before the stage is drawn.
  virtual void sign_in_starting() = 0;
  // A connection state takes the window over: the transient panels close.
  virtual void dismiss_transient_ui() = 0;
};

// The web login window the service asks for while a sign-in is on its way
// (web_login_window.hpp). Main thread only.
class WebLogins {
 public:
  virtual ~WebLogins() = default;
  // The web login, when one is open, is answered as cancelled and closed.
  virtual void close_web_login() = 0;
};

// The sign-out waiting for its answer, which the account menu keeps: true
// when `failure`, or the offline stage, is that answer (or the end of the
// session the user was leaving), which the sign-out then tells itself.
// Main thread only.
class SignOutWatch {
 public:
  virtual ~SignOutWatch() = default;
  virtual bool sign_out_took_failure(const connection::ClientEvent::Failure& failure) = 0;
  virtual bool sign_out_took_offline() = 0;
};

// The connection area: the connection overlay (its texts, button and
// progress bar) and the disconnect warning, and the connection's states
// behind them. It starts every connection, reads each stage and failure the
// network thread reports against the sessions it asked for, decides what the
// overlay and the warning show (a stage, an error, the offline state, the
// lost connection) and hands the new stage to the model, whose change goes
// out through the dispatcher to the areas that draw it. It closes the web
// login window as the stages say. What spans the whole window it asks of its
// listener, and whether a sign-out took a session's end of the account menu.
// Main thread only.
class ConnectionController {
 public:
  // The buttons and timers reach `actions`; the two panels open and close
  // through `overlays`; the stage is `model`'s, and its changes and the
  // connection's transcript lines (stamped by `clock`) go out through
  // `changes`; Connect, Disconnect and Shutdown go to `commands`.
  ConnectionController(WindowActions& actions, ChatWindowModel& model, ChangeDispatcher& changes,
                       OverlayController& overlays, connection::CommandSender& commands, const TimeFormatter& clock,
                       ConnectionListener& listener, WebLogins& logins, SignOutWatch& sign_out);
  ConnectionController(const ConnectionController&) = delete;
  ConnectionController& operator=(const ConnectionController&) = delete;

  // The two panels, hidden, over `content`; their buttons reach `actions`
  // and `overlays` presents them.
  void build_connection_overlay(WindowActions& actions, OverlayController& overlays, platform::View* content);
  void build_disconnect_warning(WindowActions& actions, OverlayController& overlays, platform::View* content);

  // ---- The connection's states (connection_flow.cpp) ----
  // The only start of a connection: forgets what the overlay showed, draws
  // "GETTING READY" and sends Connect with the open tabs' channels.
  void start_connection();
  // The first connection waits for the launch's update check; whoever
  // takes it (true once) starts it, and a preview takes it without
  // connecting. While it waits, an ended session shows no offline state.
  bool first_connection_pending() const { return first_connection_pending_; }
  bool take_first_connection();
  // One stage, or the failure that ended a session or an attempt, as the
  // network thread reported it. Called by the event pump.
  void apply_stage(connection::ConnectionStage stage);
  void apply_failure(const connection::ClientEvent::Failure& failure);
  // Whether the user called off the session whose events arrive now
  // (CANCEL): what it establishes on the way is nobody's to see.
  bool current_session_cancelled() const { return sessions_.current_cancelled(); }
  // The overlay's button: RECONNECT on an error or the offline state, else
  // CANCEL, which calls the newest session off and shows "NOT CONNECTED".
  void press_overlay_button();
  // The warning's buttons: RECONNECT starts a connection; QUIT ends the
  // session and the application.
  void reconnect_after_disconnect();
  void quit_after_disconnect();
  // The user asked the session to end (SIGN OUT): its end shows no error
  // and no warning.
  void expect_disconnect() { disconnect_expected_ = true; }
  // 0.9 seconds after "CONNECTED" the overlay goes, unless the connection
  // dropped meanwhile or the overlay shows something else.
  void finish_transition();

  // ---- What the overlay and the warning show ----
  // The overlay's starting state, "GETTING READY", over a window cleared of
  // its transient panels: drawn by a start of a connection, and at launch
  // while the update check holds the first one.
  void show_starting();
  // Takes the connection overlay away and stops its bar (the launch check
  // offers an update, whose panel the user answers first).
  void withdraw_overlay();
  // The overlay up, its bar moving and its button reading CANCEL.
  void show_progress();
  // An offline state of its own (signed out, not connected): title and
  // detail over an empty bar, the button reading RECONNECT.
  void show_offline(const QString& title, const QString& detail);
  // A stage of the sign-in (1 to 5): its title, detail, step and progress;
  // "CONNECTED" fills the bar and hides the button.
  void present_stage(connection::ConnectionStage stage);
  // "COULDN’T CONNECT" with the short form of `text`, the whole text as
  // the detail's tooltip; the bar stops, red.
  void present_error(const std::string& text);
  void set_detail_tool_tip(const QString& text);
  void hide_button();
  // The warning of a lost connection, with `reason` as its message's
  // tooltip; nothing when the warning is not built.
  void show_disconnect_warning(const QString& reason);
  void hide_disconnect_warning();

  // ---- The progress bar ----
  void stop_progress();
  // One step of the bar (its 1/60-second timer).
  void advance_progress();
  bool progress_running() const { return !progress_timer_.isNull(); }
  const ConnectionProgress& progress() const { return progress_; }
  // Puts the bar's shown fraction at `shown` at once, as a bar that had
  // moved that far.
  void set_progress_shown(double shown) { progress_.shown = shown; }

  // ---- What the connection's states hold ----
  // The overlay shows a connection error ("COULDN’T CONNECT").
  bool error_shown() const { return error_shown_; }
  // The overlay shows an offline state ("NOT CONNECTED", "SIGNED OUT").
  bool offline_shown() const { return offline_shown_; }
  // A connection is on its way behind the overlay: it is up and staying,
  // showing neither an error nor an offline state.
  bool connecting() const;
  // The user asked the session to end (CANCEL, SIGN OUT, QUIT).
  bool disconnect_expected() const { return disconnect_expected_; }
  // The warning of a lost connection is up (set as it opens, cleared as it
  // starts to close): no second warning, and no offline state under it.
  bool disconnect_warning_shown() const { return warning_shown_; }

  Piece<platform::Box> connection_progress{"connection progress"};
  Piece<platform::Label> connection_title{"connection title"};
  Piece<platform::Label> connection_detail{"connection detail"};
  Piece<platform::Label> connection_step{"connection step"};
  Piece<PointerButton> connection_button{"connection button"};
  Piece<platform::Label> disconnect_warning_detail{"disconnect warning detail"};

 private:
  // Whether the overlay's three views are built.
  bool overlay_built() const;
  bool warning_built() const;
  // "NOT CONNECTED": a session ended or was called off.
  void show_not_connected();
  // A session or an attempt ended: the offline state, unless something
  // already stands in its place (the first connection still waits, the
  // warning, an error or an offline state is up).
  void show_not_connected_unless_shown();
  // The failure of an attempt: "COULDN’T CONNECT" over the window.
  void show_connection_error(const std::string& text);
  // A line of the current tab, stamped now.
  void tell(std::string line);
  // The texts alone.
  void draw_starting();
  void draw_offline(const QString& title, const QString& detail);
  void show_button(const QString& title);
  void start_progress();
  void show_progress_width();
  // Back to an empty blue bar.
  void reset_progress();

  WindowActions& actions_;
  ChatWindowModel& model_;
  ChangeDispatcher& changes_;
  OverlayController& overlays_;
  connection::CommandSender& commands_;
  const TimeFormatter& clock_;
  ConnectionListener& listener_;
  WebLogins& logins_;
  SignOutWatch& sign_out_;

  // The sessions asked for and not yet ended, each with whether the user
  // called it off (CANCEL): a cancel is read from the session whose events
  // arrive, not from one flag for all of them.
  SessionRequests sessions_;
  bool first_connection_pending_ = true;
  bool error_shown_ = false;
  bool offline_shown_ = false;
  bool disconnect_expected_ = false;
  bool warning_shown_ = false;
  // The progress bar, driven by a 1/60-second timer.
  ConnectionProgress progress_;
  QPointer<QTimer> progress_timer_;
};

}  // namespace app::desktop
