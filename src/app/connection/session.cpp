#include "app/connection/session.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <utility>

#include "app/connection/session_loop.hpp"
#include "app/connection/session_web_login.hpp"
#include "auth/file_credential_store.hpp"
#include "bgs/client/bgs_client.hpp"
#include "bgs/client/socket_frame_pipe.hpp"
#include "chat/session/live_chat.hpp"
#include "error/try.hpp"
#include "native/client/handshake.hpp"
#include "native/client/native_connection.hpp"
#include "native/client/socket.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "wire/websocket/bgs_socket.hpp"

namespace app::connection {

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kDefaultChatPort = 1119;
constexpr auto kStartTimeout = 30s;
constexpr auto kConnectedReadTimeout = 200ms;
constexpr std::size_t kSessionKeyBytes = 64;
constexpr std::uint16_t kFallbackChannel = 1033;

void send_stage(EventSender& events, ConnectionStage stage) { send_event(events, ClientEvent::Stage{stage}); }

// The logon with the stored credentials (unless the login is fresh), and
// the new web credentials stored in their place.
error::Result<void> log_on_and_renew(bgs::client::BgsClient& client, EventSender& events, bool fresh_login,
                                     const bgs::DeploymentSettings& settings,
                                     std::optional<bgs::model::LogonSession>& logon) {
  const auto store = auth::FileCredentialStore::default_store();
  // Stored credentials are wiped when this function returns, on every path.
  std::optional<bgs::model::SecretBytes> stored;
  if (!fresh_login) {
    auto loaded = TRY(auth::load_for_logon(store));
    stored = std::move(loaded);
  }
  bool stored_deleted = false;
  SessionWebLogin web_login(events, store, stored.has_value(), stored_deleted);
  std::optional<std::span<const std::uint8_t>> cached;
  if (stored) cached = stored->expose();
  auto session = TRY(client.authenticate(cached, web_login, settings.account_host));
  logon.emplace(std::move(session));

  auto fresh = client.generate_web_credentials();
  if (!fresh) {
    // Credentials the service would not renew must not be offered again.
    if (stored && !stored_deleted) {
      TRY(store.remove());
    }
    return error::fail(fresh.error());
  }
  return store.store(*fresh);
}

// The chat server connection, up to protection switched on.
error::Result<native::client::NativeConnection> connect_chat_server(bgs::client::BgsClient& client,
                                                                    const native::protocol::Zo2NativeProtocol& protocol,
                                                                    const bgs::model::Zo2Bootstrap& bootstrap,
                                                                    const SessionOptions& options,
                                                                    const std::stop_token& quitting) {
  const bgs::DeploymentSettings& settings = options.settings;
  if (bootstrap.session_key.expose().size() != kSessionKeyBytes) {
    return error::fail(error::Error::native_protocol("GameUtilities session seed is not 64 bytes"));
  }
  auto front = TRY(protocol.decode_front_logon_response(bootstrap));
  auto endpoint = TRY(bootstrap.endpoint(kDefaultChatPort));
  auto socket = TRY(native::client::connect(endpoint.host, endpoint.port, kStartTimeout, options.resolver, quitting));
  // A failure below closes the socket as it goes out of scope.
  TRY(socket.set_read_timeout(kStartTimeout));
  TRY(socket.set_write_timeout(kStartTimeout));
  TRY(socket.set_nodelay());
  auto peer_address = TRY(socket.peer_address_text());
  native::client::NativeConnection connection(protocol, std::move(socket));

  // The Game Service is not needed any more; its socket stays open, unused,
  // until the session ends.
  TRY(client.close());

  TRY(native::client::run_handshake(connection, bootstrap, front.game_account_region, peer_address, settings));
  return connection;
}

}  // namespace

std::vector<chat::ChatChannel> normalise_channels(std::vector<chat::ChatChannel> channels) {
  std::vector<chat::ChatChannel> kept;
  for (chat::ChatChannel& channel : channels) {
    if (std::find(kept.begin(), kept.end(), channel) == kept.end()) kept.push_back(std::move(channel));
  }
  if (kept.empty()) kept.emplace_back(chat::ChatChannel::Public{kFallbackChannel});
  if (kept.size() > kMaxStartChannels) kept.erase(kept.begin() + kMaxStartChannels, kept.end());
  return kept;
}

error::Result<void> run_session(CommandReceiver& commands, EventSender& events, bool fresh_login,
                                std::vector<chat::ChatChannel> channels, const SessionOptions& options) {
  const bgs::DeploymentSettings& settings = options.settings;
  // Declared first so that they are released last, after the bootstrap,
  // the logon session and the Game Service client.
  const std::vector<chat::ChatChannel> list = normalise_channels(std::move(channels));

  auto metadata = TRY(locate_protocol_metadata(options.metadata_search.value_or(MetadataSearch::from_environment())));
  auto protocol = TRY(native::protocol::Zo2NativeProtocol::make(std::move(metadata)));
  send_stage(events, ConnectionStage::SigningIn);

  // A quit does not wait on a name service that never answers: once the
  // window's last command sender is gone, nobody needs the session.
  const std::stop_token quitting = commands.senders_gone();
  auto socket = TRY(wire::websocket::BgsSocket::connect(settings.regional_host, settings.regional_port, kStartTimeout,
                                                        settings.subprotocol_token, options.resolver, quitting));
  bgs::client::BgsClient client(std::make_unique<bgs::client::SocketFramePipe>(std::move(socket)));
  TRY(client.establish());

  std::optional<bgs::model::LogonSession> logon;
  TRY(log_on_and_renew(client, events, fresh_login, settings, logon));
  // Whose session it is, for the window to keep or forget the lists it
  // shows of the account signed in before.
  std::optional<SignedInAccount> account;
  if (logon->account_id) account = SignedInAccount{logon->account_id->high, logon->account_id->low};
  send_event(events, ClientEvent::Stage{ConnectionStage::FindingGame, account});

  auto bootstrap = TRY(client.process_client_request(*logon));
  send_stage(events, ConnectionStage::Connecting);

  auto connection = TRY(connect_chat_server(client, protocol, bootstrap, options, quitting));
  send_stage(events, ConnectionStage::JoiningChat);

  auto established =
      TRY(chat::session::LiveChat::establish(std::move(connection), list.front(), settings, options.environment));
  chat::session::LiveChat& session = established.session;
  for (std::size_t i = 1; i < list.size(); ++i) {
    TRY(session.join_channel(list[i]));
  }
  TRY(session.link().set_read_timeout(kConnectedReadTimeout));
  for (chat::ChatEvent& event : established.events) send_event(events, ClientEvent::Chat{std::move(event)});
  send_stage(events, ConnectionStage::Connected);

  return run_session_loop(commands, events, std::move(session), options.environment.monotonic_now);
}

SessionRunner session_runner(SessionOptions options) {
  return [options = std::move(options)](CommandReceiver& commands, EventSender& events, bool fresh_login,
                                        std::vector<chat::ChatChannel> channels) {
    return run_session(commands, events, fresh_login, std::move(channels), options);
  };
}

}  // namespace app::connection
