#include "app/connection/network_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "auth/file_credential_store.hpp"
#include "chat/white_space.hpp"

namespace app::connection {

namespace {

// Sends the failure that ended a session as the window reads it: its
// display text, its kind and whether the user's cancel ended it (no error
// object crosses the threads). The offline stage follows it.
void report_failure(EventSender& events, const error::Error& failure) {
  send_event(events, ClientEvent::Failure::of(failure));
}

void send_offline(EventSender& events) { send_event(events, ClientEvent::Stage{ConnectionStage::Offline}); }

}  // namespace

void send_event(EventSender& events, ClientEvent event) {
  // A window that is gone gets nothing; the event is released here.
  (void)events.send(std::move(event));
}

void run_network_thread(CommandReceiver commands, EventSender events, const SessionRunner& run_session) {
  while (auto command = commands.recv()) {
    bool shutdown = false;
    std::visit(
        [&](auto& kind) {
          using Kind = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<Kind, ClientCommand::Connect>) {
            auto result = run_session(commands, events, kind.fresh_login, std::move(kind.channels));
            if (!result) {
              report_failure(events, result.error());
              send_offline(events);
            }
          } else if constexpr (std::is_same_v<Kind, ClientCommand::SignOut>) {
            const auto store = auth::FileCredentialStore::default_store();
            if (auto removed = store.remove(); !removed)
              send_event(events, ClientEvent::Failure::of_sign_out(removed.error()));
            send_offline(events);
          } else if constexpr (std::is_same_v<Kind, ClientCommand::SendWhisper>) {
            // Written as the connection went, before the window knew: shown
            // in its conversation and told failed there, not dropped.
            std::string text(chat::trim_white_space(kind.text));
            if (text.empty()) return;
            send_event(events, ClientEvent::Chat{chat::ChatEvent::Whisper{kind.peer, text, true}});
            send_event(events, ClientEvent::Chat{chat::ChatEvent::WhisperFailed{
                                   std::move(kind.peer), std::move(text),
                                   std::string(chat::ChatEvent::WhisperFailed::kConnectionClosed)}});
          } else if constexpr (std::is_same_v<Kind, ClientCommand::Shutdown>) {
            shutdown = true;
          }
          // Every other command means nothing without a session.
        },
        command->value);
    if (shutdown) break;
  }
  // The window learns that this thread has ended from its event queue
  // closing; by then no command may be taken any more. The parameters' own
  // order of destruction is the compiler's choice, so the commands' end is
  // made here, before the events' end.
  commands = {};
}

ClientEnds spawn_client(SessionRunner run_session) {
  auto [command_sender, command_receiver] = thread_queue<ClientCommand>();
  auto [event_sender, event_receiver] = thread_queue<ClientEvent>();
  try {
    std::thread thread([commands = std::move(command_receiver), events = std::move(event_sender),
                        run = std::move(run_session)]() mutable {
      pthread_setname_np(pthread_self(), "zo2-network");
      run_network_thread(std::move(commands), std::move(events), run);
    });
    thread.detach();
  } catch (const std::system_error& failure) {
    std::fputs(fmt::format("network thread must start: {}\n", failure.code().message()).c_str(), stderr);
    std::abort();
  }
  return ClientEnds{std::move(command_sender), std::move(event_receiver)};
}

}  // namespace app::connection
