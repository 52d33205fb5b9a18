#pragma once

#include <QObject>

#include <cstdint>
#include <optional>

#include "app/connection/client_event.hpp"
#include "app/desktop/model/transcript_entry.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/shell/pump_timer.hpp"

namespace app::desktop {

struct AppDelegateState;
class ChatController;
class ConnectionController;
class WebLoginWindow;
class RosterController;
class SocialController;

// The event pump: on each tick the window takes what the network thread
// reported and hands each event, in the order it was sent, to what owns it:
// a stage or a failure to the connection area, a web login to the login
// window, a chat event to
// the model (whose change records reach the areas that draw them), a
// session's notice to the transcript. Then the areas draw the tick's
// changes once, and the pump does the rest of its tick. It also decides when
// the next tick comes (pump_timer.hpp). Main thread only.
class EventPump : public OverlayListener {
 public:
  // The links to the network thread, the model and the pump's timer are
  // `state`'s; the areas are those the tick reaches.
  EventPump(AppDelegateState& state, ConnectionController& connection, WebLoginWindow& web_login, ChatController& chat,
            SocialController& social, RosterController& roster);

  // Starts the pump's timer, a child of `owner`, and what wakes it: the
  // event queue, the media flag, the window's input and focus changes.
  void start(QObject* owner);
  // The 0.05-second tick: the composer's border, then every event the
  // network thread has queued, in order, then the join expiry, the pointer
  // (member cards) and the media flag. Called by the pump's timer.
  void tick();
  // After a tick: whether another follows one interval later (a member
  // card is up, events or a media download wait), at the next join
  // expiry, or only when something wakes the pump. Parks the event queue
  // when the pump may sleep.
  PumpNeed need();

  // Adds a line stamped now to the first tab holding `slot` (the current
  // tab without one); a slot no tab holds drops the line.
  void append_transcript_entry(std::optional<std::uint8_t> slot, TranscriptBody body);

  // The pointer may rest on a row or a name that the last panel hid: the
  // next tick looks, as no movement will report it.
  void overlays_all_closed() override;

 private:
  // Hands one event of the network thread to what owns it: a chat event to
  // the model (told first whether a conversation is on screen, which reads
  // its lines as they come), whose answer it publishes.
  void apply(connection::ClientEvent event);

  AppDelegateState& state_;
  ConnectionController& connection_;
  WebLoginWindow& web_login_;
  ChatController& chat_;
  SocialController& social_;
  RosterController& roster_;
};

}  // namespace app::desktop
