/*
 * Plays a scripted chat session into a running delegate and lets the caller's callback take the
 * picture. Events go through a queue made here, whose receiver replaces the delegate's own. The
 * first batch connects, joins two channels and fills their rosters; after a wait for the overlay
 * to go, the second brings the conversation. Each batch is queued whole before the explicit pump
 * tick, and the result is whatever `shoot` returns.
 */
#include "chat_gallery.hpp"

#include <QCoreApplication>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "app/connection/thread_queue.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "chat_samples.hpp"

using namespace app::desktop;
using app::connection::ClientEvent;
using chat::ChatEvent;
using chat_samples::member;
using chat_samples::pub;

namespace {

// Runs the event loop for at least 0.6 seconds (60 rounds of 10 ms), so timers and animations
// advance in real time.
void settle() {
  for (int i = 0; i < 60; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QTest::qWait(10);
  }
}

}  // namespace

bool draw_chat_shots(AppDelegate& delegate, const std::function<bool(const QString&)>& shoot) {
  AppDelegateState& s = delegate.state();
  // The events take the pump's own way in, as the network thread sends them.
  auto [events, receiver] = app::connection::thread_queue<ClientEvent>();
  *s.events.borrow_mut() = std::move(receiver);
  auto send = [&](ClientEvent e) { (void)events.send(std::move(e)); };
  auto chat = [&](ChatEvent e) { send(ClientEvent::Chat{std::move(e)}); };

  const std::vector<chat::ChatUser> people = {
      member(1, "Lumen#1204"),   member(11, "Kestrel#2290"), member(12, "Arclight#4021"), member(13, "Brine#3310"),
      member(14, "Vesper#877"),  member(15, "Tamsin#5121"),  member(16, "Oberon#6634"),   member(17, "Quill#1980"),
      member(18, "Marrow#4410"), member(19, "Sable#7301"),   member(20, "Halcyon#9012"),  member(21, "Juniper#3387"),
  };
  // Returns a copy, and for an id outside `people` a member without a name.
  auto who = [&](std::uint32_t id) {
    for (const auto& p : people)
      if (p.id == id) return p;
    return member(id, std::nullopt);
  };

  send(ClientEvent::Stage{app::connection::ConnectionStage::Connected});
  // The last number is the channel's slot; the rosters and messages below use it to reach their
  // tab, so the joins go first.
  chat(ChatEvent::ChannelJoined{pub(1033), 1, 0});
  chat(ChatEvent::ChannelJoined{pub(1030), 1, 1});
  chat(ChatEvent::Roster{people, true, 0});
  chat(ChatEvent::Roster{{who(1), who(14), who(19)}, true, 1});
  delegate.pump().tick();
  // The connection overlay leaves once its last stage has shown.
  for (int i = 0; i < 20 && delegate.overlays().any_visible(); ++i) settle();

  const std::pair<std::uint32_t, const char*> talk[] = {
      {11, "anyone up for a 2v2? silver-gold, chill games"},
      {12, "gl hf everyone"},
      {14, "Kestrel I'm in, invite me"},
      {11, "sent"},
      {15, "is the new patch live on this region yet?"},
      {16, "yes since this morning, the ladder maps rotated too"},
      {17, "custom lobby up: lobbyLink(4,Desert Strike Remastered) need 3 more"},
      {15, "ty"},
      {18,
       "does anyone know why my replays stopped saving after the update? the folder is there but nothing new shows up "
       "in it"},
      {13, "check the settings, the auto-save switch got reset for me"},
      {18, "that was it, thanks"},
  };
  std::size_t said = 0;
  // `said` lives outside the lambda, so each call goes on where the last one stopped. The calls
  // below ask for 4, 3, 2 and 2 lines, exactly the 11 in `talk`; std::min stops a larger count at
  // the end of the array.
  auto say = [&](std::size_t count) {
    for (std::size_t end = std::min(said + count, std::size(talk)); said < end; ++said)
      chat(ChatEvent::Message{talk[said].second, who(talk[said].first), 0});
  };
  chat(ChatEvent::MemberJoined{who(20), 0});
  say(4);
  chat(ChatEvent::MemberJoined{who(21), 0});
  say(3);
  chat(ChatEvent::MemberLeft{who(12), 0});
  say(2);
  send(ClientEvent::Notice{"Your whisper to Nightjar could not be delivered (Battle.net reason 5)."});
  say(2);
  chat(ChatEvent::Message{"Lumen, your 3v3 team is queuing", who(19), 1});
  delegate.pump().tick();
  // Long enough for every new line's fade and the tab bar's to end.
  settle();
  return shoot(QStringLiteral("chat-busy-channel"));
}
