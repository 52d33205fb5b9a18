// The local service: the fake Game Service and the fake chat server on
// loopback, with simulated members, so the client can be run on one
// machine. It writes the deployment file and the test authority the client
// needs into its output folder and says how to start the client. It keeps
// its ports and keys in that folder, so a client still running reaches it
// again after a restart.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app/connection/deployment_file.hpp"
#include "app/connection/metadata_location.hpp"
#include "game_service_peer.hpp"
#include "kept_state.hpp"
#include "handshake_script.hpp"
#include "live_chat_server.hpp"
#include "login_page.hpp"
#include "page_server.hpp"
#include "paired_scenario.hpp"
#include "peer_keys.hpp"
#include "simulation.hpp"
#include "test_pki.hpp"
#include "update_release.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUsage = R"(usage: valtrice_local_service [options]

Runs a fake Battle.net Game Service and a fake chat server on loopback,
with simulated members, for the Valtrice client on this machine: seven
public channels to join, each with members of its own, who come and go,
talk, step away and come back, go to bed, are available, away or in a
game; the account's friends, some of them online, who answer a whisper now
and then; a whisper every few minutes from a friend or from someone the
user whispered or spoke near; a group invitation every few minutes, and
every ten minutes or so one more account on the user's block list (six in
all); the portraits of all but the crowd.

  --out DIR          where to write deployment.json, test-authority.pem and
                     client.env, and to keep the ports, the keys, the
                     groups the user joined and the accounts blocked, which
                     the service uses again when restarted with the same DIR
                     (default: local-service)
  --rate N           simulated member actions per second (default 3; 0: none)
  --invite-every S   about S seconds between group invitations (default 180;
                     0: none)
  --whisper-every S  about S seconds between whispers the user did not ask
                     for (default 300; 0: none)
  --talk N           besides, channel lines per second spread over the
                     channels (default 0)
  --whispers N       besides, whispers per second the user did not ask for
                     (default 0)
  --members N        a crowd of N more members listed in every channel, each
                     with a presence (default 0)
  --flood N          once a client is in session, send N channel lines to its
                     first channel as fast as the connection takes them
  --flood-rate N     send the flood's lines at N per second instead
  --flood-channels N spread the flood over the client's first N channels
                     (1 to 7), once it has joined that many (default: the
                     first channel, a second after the session starts)
  --chat-port N      the chat server's port (default: the one it had last
                     time in DIR if free, else any free port)
  --web-challenge    answer logons without stored credentials with a web
                     login challenge, whose sign-in page the service serves
                     over HTTPS (default: log every client straight on)
  --slow-sign-in MS  wait MS milliseconds before answering each logon, so
                     signing in is slow enough to cancel and reconnect, or
                     until the client goes (default 0)
  --offer-update     offer this build under the next version number as a
                     signed software update, with its release notes, over
                     HTTPS; the key it signs with is kept in DIR, and
                     client.env names the feed and the key (build the
                     target valtrice_next_release first; scripts/run
                     --update does, and installs the client to update)
  --duration S       stop after S seconds (default 3600)
  --restart          this service takes the place of one stopped in the same
                     DIR while a client stays open: say that RECONNECT in that
                     client reaches it, rather than how to start a client
  --no-client-hint   leave out how to start the client (for a caller that
                     starts it, as scripts/run does)
  --help             this text
)";

struct Options {
  fs::path out = "local-service";
  double rate = 3;
  double talk = 0;
  double whispers = 0;
  std::size_t members = 0;
  std::uint64_t flood = 0;
  std::uint64_t flood_rate = 0;    // lines per second; 0: all at once
  std::size_t flood_channels = 0;  // 0: the first channel, after a second
  std::uint16_t chat_port = 0;
  bool web_challenge = false;
  std::uint64_t slow_sign_in_ms = 0;
  std::uint64_t duration = 3600;
  std::uint64_t invite_every = 180;
  std::uint64_t whisper_every = 300;
  bool client_hint = true;
  bool restart = false;
  bool offer_update = false;
};

std::atomic<bool> stop_requested{false};
extern "C" void request_stop(int) { stop_requested = true; }

[[noreturn]] void usage_error(const std::string& text) {
  std::fprintf(stderr, "valtrice_local_service: %s\n\n%s", text.c_str(), kUsage);
  std::exit(2);
}

std::uint64_t number(const std::string& option, const char* text, std::uint64_t max) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value > max || text[0] == '-') {
    usage_error(fmt::format("{} needs a whole number from 0 to {}", option, max));
  }
  return value;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--out") {
      options.out = value();
    } else if (arg == "--rate") {
      options.rate = static_cast<double>(number(arg, value(), 100000));
    } else if (arg == "--talk") {
      options.talk = static_cast<double>(number(arg, value(), 100000));
    } else if (arg == "--whispers") {
      options.whispers = static_cast<double>(number(arg, value(), 1000));
    } else if (arg == "--members") {
      options.members = number(arg, value(), 5000);
    } else if (arg == "--flood") {
      options.flood = number(arg, value(), 100000000);
    } else if (arg == "--flood-rate") {
      options.flood_rate = number(arg, value(), 10000000);
    } else if (arg == "--flood-channels") {
      options.flood_channels = number(arg, value(), local_service::kChannelSlots);
      if (options.flood_channels == 0) usage_error("--flood-channels needs a whole number from 1 to 7");
    } else if (arg == "--chat-port") {
      options.chat_port = static_cast<std::uint16_t>(number(arg, value(), 65535));
    } else if (arg == "--web-challenge") {
      options.web_challenge = true;
    } else if (arg == "--slow-sign-in") {
      options.slow_sign_in_ms = number(arg, value(), 600000);
    } else if (arg == "--duration") {
      options.duration = number(arg, value(), 7 * 24 * 3600);
    } else if (arg == "--invite-every") {
      options.invite_every = number(arg, value(), 7 * 24 * 3600);
    } else if (arg == "--whisper-every") {
      options.whisper_every = number(arg, value(), 7 * 24 * 3600);
    } else if (arg == "--restart") {
      options.restart = true;
    } else if (arg == "--offer-update") {
      options.offer_update = true;
    } else if (arg == "--no-client-hint") {
      options.client_hint = false;
    } else {
      usage_error("unknown option " + arg);
    }
  }
  return options;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::fprintf(stderr, "valtrice_local_service: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Paces something at `rate` per second: due() says whether its next turn has
// come, and moves the turn on.
class Pace {
 public:
  explicit Pace(double rate)
      : period_(rate > 0 ? std::chrono::duration<double>(1.0 / rate) : std::chrono::duration<double>(0)),
        next_(std::chrono::steady_clock::now()) {}
  bool due() {
    if (period_.count() <= 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return false;
    next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period_);
    // After a stall, carry on from now rather than catch up in a burst.
    if (next_ < now - 1s) next_ = now;
    return true;
  }

 private:
  std::chrono::duration<double> period_;
  std::chrono::steady_clock::time_point next_;
};

void send(peers::LiveChatServer& chat, local_service::Push push) {
  if (push.channel) {
    chat.push_to_channel(*push.channel, std::move(push.build));
  } else {
    chat.push([build = std::move(push.build)](const native::protocol::Zo2NativeProtocol& p,
                                              const peers::ServerWorld& world) { return build(p, world, 0); });
  }
}

// Channel joins asked by every client so far.
std::size_t count_joins(const peers::LiveChatServer& chat) {
  std::size_t joins = 0;
  for (const auto& request : chat.requests()) joins += request.name == "join" ? 1 : 0;
  return joins;
}

void say(const std::string& text) {
  std::printf("valtrice_local_service: %s\n", text.c_str());
  std::fflush(stdout);
}

// Says on standard output when a slow sign-in holds a client and when the
// client leaves it, when a client comes into session, has a channel joined
// and goes: what a user sees the service do, and what the tests and
// benchmarks of the program wait for.
class SessionReport {
 public:
  void update(const peers::LiveChatServer& chat, std::size_t joins, const peers::game_service::Observed& game) {
    for (; held_ < game.pauses_begun; ++held_) say(fmt::format("sign-in {} held", held_ + 1));
    for (; left_ < game.pauses_cut_short; ++left_) say(fmt::format("a client left a held sign-in ({})", left_ + 1));
    for (; started_ < chat.sessions_started(); ++started_) say(fmt::format("session {} started", started_ + 1));
    for (; joins_ < joins; ++joins_) say(fmt::format("channel join {} answered", joins_ + 1));
    for (; ended_ < chat.sessions_ended(); ++ended_) say(fmt::format("session {} ended", ended_ + 1));
  }

 private:
  int held_ = 0;
  int left_ = 0;
  int started_ = 0;
  int ended_ = 0;
  std::size_t joins_ = 0;
};

// The world's rarer acts, as a user of the client meets them: whispers,
// invitations and blocks.
void report(const local_service::Act& act, const local_service::Simulation& simulation,
            const peers::ServerWorld& world) {
  using Kind = local_service::Act::Kind;
  if (act.kind == Kind::Whisper) {
    const std::string name = simulation.name_of(act.who);
    say(act.unprompted ? name + " whispers you" : name + " answers your whisper");
  } else if (act.kind == Kind::Invitation) {
    std::string name = fmt::format("group {}", act.group);
    for (const auto& club : world.known_clubs)
      if (club.club_id == act.group && club.name) name = *club.name;
    say(fmt::format("you are invited to {}", name));
  } else if (act.kind == Kind::Block) {
    say(fmt::format("{} is added to your block list", local_service::outcasts()[act.who].name));
  }
}

// Whom the user's whisper reached: the person whose presence it was
// addressed to.
void report_whisper(const peers::ClientRequest& request, const local_service::Simulation& simulation) {
  if (!request.whisper || request.whisper->tag != 0) return;
  if (const auto whom = simulation.resident_of_presence(request.whisper->id))
    say(fmt::format("your whisper reaches {}", simulation.name_of(*whom)));
}

// A line the user sends to a channel, as its members read it.
void report_line(const peers::ClientRequest& request) {
  if (!request.message) return;
  say(fmt::format("your line in channel {}: \"{}\"", request.channel ? request.channel->number : 0,
                  request.message->text));
}

// "12 hours", "90 minutes", "45 seconds".
std::string span_text(std::uint64_t seconds) {
  if (seconds >= 7200 && seconds % 3600 == 0) return fmt::format("{} hours", seconds / 3600);
  if (seconds >= 120 && seconds % 60 == 0) return fmt::format("{} minutes", seconds / 60);
  return fmt::format("{} seconds", seconds);
}

// "every 5 minutes or so", "every 16 seconds or so"; empty when never.
std::string every_text(std::uint64_t seconds) {
  if (seconds >= 90) return fmt::format("every {} minutes or so", (seconds + 30) / 60);
  if (seconds > 0) return fmt::format("every {} seconds or so", seconds);
  return {};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fake Game Service on `port` if it can listen there, else on any free
// port.
std::unique_ptr<peers::game_service::GameServicePeer> game_service(const peers::game_service::Scenario& scenario,
                                                                   std::uint16_t port) {
  if (port != 0) {
    try {
      return std::make_unique<peers::game_service::GameServicePeer>(scenario, port);
    } catch (const std::exception&) {
      // Taken: another port follows.
    }
  }
  return std::make_unique<peers::game_service::GameServicePeer>(scenario);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGINT, request_stop);
  ::signal(SIGTERM, request_stop);

  std::error_code made;
  fs::create_directories(options.out, made);
  const fs::path out = fs::absolute(options.out);
  const fs::path kept = local_service::kept_folder(out);
  local_service::keep_keys_in(kept);
  const local_service::KeptPorts last = local_service::read_ports(kept);

  auto metadata = app::connection::locate_protocol_metadata(app::connection::MetadataSearch::from_environment());
  if (!metadata) {
    std::fprintf(stderr, "valtrice_local_service: %s\n", metadata.error().message().c_str());
    return 1;
  }
  auto protocol = native::protocol::Zo2NativeProtocol::make(std::move(*metadata));
  if (!protocol) {
    std::fprintf(stderr, "valtrice_local_service: %s\n", protocol.error().message().c_str());
    return 1;
  }

  // The client reads its check-value function from code, not from the
  // deployment file: the service uses the same one.
  bgs::DeploymentSettings settings = peers::test_settings();
  settings.check_value = bgs::DeploymentSettings{}.check_value;
  // The challenge's sign-in page lives on a subdomain of the account host;
  // names under "localhost" are loopback without any name service.
  settings.account_host = peers::web::kAccountHost;

  const std::uint16_t chat_port =
      options.chat_port != 0 ? options.chat_port : (local_service::port_free(last.chat) ? last.chat : 0);
  // The simulated people answer whispers themselves. The groups the user
  // joined in earlier runs are the user's.
  const local_service::Kept kept_world = local_service::read_world(kept);
  peers::ServerWorld world = local_service::simulated_world(options.members);
  world.whisperer_answers = false;
  for (const auto& club : world.known_clubs)
    if (std::count(kept_world.groups.begin(), kept_world.groups.end(), club.club_id))
      world.toon_clubs.push_back(peers::records::club_entry(club));
  local_service::Pacing pacing;
  pacing.invitation_every = std::chrono::seconds(options.invite_every);
  pacing.whisper_every = std::chrono::seconds(options.whisper_every);
  // Each run of the world goes its own way. Its channels list the members
  // in them as it runs.
  local_service::Simulation simulation(std::random_device{}(), world, pacing, kept_world);
  world.channel_members = simulation.channel_members();
  peers::LiveChatServer chat(*protocol, settings, peers::test_seed(), world, chat_port);
  auto scenario = peers::paired_scenario(settings, *protocol, chat.port());
  std::optional<peers::web::PageServer> login_page;
  if (options.web_challenge) {
    const auto serve_page = [&](std::uint16_t port) {
      login_page.emplace(peers::web::login_page(scenario.ticket),
                         peers::game_service::TestPki::instance().issue(std::string("DNS:") + peers::web::kLoginHost),
                         port);
    };
    // The last run's port, so that a page still open in a client's login
    // window is served again; another when it is taken.
    try {
      serve_page(last.sign_in_page);
    } catch (const std::exception&) {
      serve_page(0);
    }
    peers::game_service::point_challenge_at(scenario, peers::web::login_page_address(login_page->port()));
  } else {
    scenario.challenge_logon = scenario.stored_logon;
  }
  peers::game_service::slow_sign_in(scenario, std::chrono::milliseconds(options.slow_sign_in_ms));
  const auto game = game_service(scenario, last.game_service);
  std::unique_ptr<local_service::UpdateRelease> update;
  if (options.offer_update) {
    auto started = local_service::UpdateRelease::start(kept, last.update_feed);
    if (!started) {
      std::fprintf(stderr, "valtrice_local_service: %s\n", started.error().c_str());
      return 1;
    }
    update = std::move(*started);
  }
  local_service::write_ports(kept, {game->port(), chat.port(), login_page ? login_page->port() : last.sign_in_page,
                                    update ? update->port() : last.update_feed});

  bgs::DeploymentSettings client = settings;
  client.regional_host = peers::game_service::GameServicePeer::kHost;
  client.regional_port = game->port();
  const fs::path deployment = out / "deployment.json";
  const fs::path authority = out / "test-authority.pem";
  write_file(deployment, app::connection::deployment_settings_json(client));
  write_file(authority, read_file(peers::game_service::TestPki::instance().authority_file()));
  std::string update_settings;
  if (update) {
    update_settings = fmt::format("VALTRICE_UPDATE_FEED_URL={}\nVALTRICE_UPDATE_PUBLIC_KEY={}\n", update->feed_url(),
                                  update->public_key());
  }
  write_file(out / "client.env", fmt::format("VALTRICE_DEPLOYMENT={}\nSSL_CERT_FILE={}\n{}", deployment.string(),
                                             authority.string(), update_settings));

  if (login_page) {
    say(fmt::format("sign-in page on {} (any account and password)",
                    peers::web::login_page_address(login_page->port())));
  }
  say(fmt::format("Game Service on {}:{}, chat server on 127.0.0.1:{}", peers::game_service::GameServicePeer::kHost,
                  game->port(), chat.port()));
  if (update) say(fmt::format("the update {} offered on {}", update->description(), update->feed_url()));
  if (last.game_service != 0 && last.game_service != game->port()) {
    say(fmt::format("port {} was taken, so a client started against the last run must be started again",
                    last.game_service));
  }
  std::string world_text =
      fmt::format("{} members in {} public channels, each with members of its own",
                  local_service::kNamedMembers + local_service::kRegulars, world.conference_ids.size());
  if (options.members > 0) world_text += fmt::format(", and a crowd of {} in every channel", options.members);
  world_text += fmt::format("; {} actions a second", options.rate);
  if (options.whisper_every > 0) world_text += ", a whisper " + every_text(options.whisper_every);
  if (options.invite_every > 0) world_text += ", a group invitation " + every_text(options.invite_every);
  say(world_text);
  if (options.restart) {
    say(fmt::format("started again in {}: RECONNECT in the Valtrice still open reaches it", out.string()));
    say(fmt::format("stop it with Ctrl-C; it stops by itself after {}", span_text(options.duration)));
  } else if (options.client_hint) {
    std::printf(
        "Start the client with:\n"
        "  VALTRICE_DEPLOYMENT=%s SSL_CERT_FILE=%s build/bin/valtrice\n"
        "(the same settings are in %s)\n",
        deployment.c_str(), authority.c_str(), (out / "client.env").c_str());
    std::fflush(stdout);
  }

  local_service::Kept kept_written = simulation.kept();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.duration);
  Pace actions(options.rate);
  Pace lines(options.talk);
  Pace whispers(options.whispers);
  SessionReport session_report;
  int flooded_sessions = 0;
  int befriended_sessions = 0;
  std::size_t joins_seen = 0;
  std::size_t join_count = 0;
  // The flood of the latest session: lines sent so far and when it began.
  std::uint64_t flood_sent = options.flood;
  auto flood_start = std::chrono::steady_clock::now();
  while (!stop_requested && std::chrono::steady_clock::now() < deadline) {
    const auto now = std::chrono::steady_clock::now();
    // Signed in: the account's friends, where everyone stands and the
    // blocked accounts, unprompted (a repeat changes nothing for the
    // clients already in session).
    for (; befriended_sessions < chat.sessions_started(); ++befriended_sessions) {
      chat.push(local_service::Simulation::friends_list());
      chat.push(simulation.presences());
      if (auto blocks = simulation.blocks()) chat.push(std::move(*blocks));
      simulation.session_started(now);
    }
    for (const auto& request : chat.take_requests()) {
      joins_seen += request.name == "join" ? 1 : 0;
      report_whisper(request, simulation);
      report_line(request);
      simulation.observe(request, now);
    }
    // A group accepted is the user's in every session from now on, and in
    // the next run; what else the world keeps goes to the folder too.
    if (simulation.kept() != kept_written) {
      for (const std::uint32_t group : simulation.kept().groups) {
        if (std::count(kept_written.groups.begin(), kept_written.groups.end(), group)) continue;
        for (const auto& club : world.known_clubs)
          if (club.club_id == group) chat.add_toon_club(peers::records::club_entry(club));
      }
      kept_written = simulation.kept();
      local_service::write_world(kept, kept_written);
    }
    session_report.update(chat, joins_seen, game->observed());
    if (update)
      for (const std::string& news : update->news()) say(news);
    if (options.flood > 0 && chat.sessions_started() > flooded_sessions) {
      flooded_sessions = chat.sessions_started();
      // Wait for the client's channels before the lines go out: the joins
      // of this session asked, and a moment for the answers to be written.
      const std::size_t joins_before = join_count;
      const auto limit = std::chrono::steady_clock::now() + 60s;
      while (options.flood_channels > 0 && !stop_requested && std::chrono::steady_clock::now() < limit) {
        join_count = count_joins(chat);
        if (join_count >= joins_before + options.flood_channels) break;
        std::this_thread::sleep_for(10ms);
      }
      std::this_thread::sleep_for(1s);
      flood_sent = 0;
      flood_start = std::chrono::steady_clock::now();
    }
    if (flood_sent < options.flood) {
      // Paced: the lines due by now; unpaced: everything, in batches.
      std::uint64_t due = options.flood;
      if (options.flood_rate > 0) {
        const std::chrono::duration<double> since = std::chrono::steady_clock::now() - flood_start;
        due = std::min<std::uint64_t>(options.flood,
                                      static_cast<std::uint64_t>(since.count() * double(options.flood_rate)));
      }
      constexpr std::size_t kBatch = 2000;
      while (flood_sent < due) {
        const std::uint64_t count = std::min<std::uint64_t>(kBatch, due - flood_sent);
        chat.push(local_service::Simulation::flood(flood_sent, count, options.flood_channels, options.members));
        flood_sent += count;
      }
    }
    const bool in_session = chat.sessions_started() > chat.sessions_ended();
    if (in_session) {
      for (const auto& act : simulation.due(now)) {
        report(act, simulation, world);
        send(chat, simulation.push_of(act));
      }
    }
    while (actions.due()) {
      if (in_session) send(chat, simulation.push_of(simulation.next_action(std::chrono::steady_clock::now())));
    }
    while (lines.due()) {
      if (in_session) send(chat, simulation.push_of(simulation.next_line(std::chrono::steady_clock::now())));
    }
    while (whispers.due()) {
      if (!in_session) continue;
      if (auto act = simulation.next_whisper(std::chrono::steady_clock::now())) send(chat, simulation.push_of(*act));
    }
    const bool pacing_flood = flood_sent < options.flood && options.flood_rate > 0;
    std::this_thread::sleep_for(options.rate > 100 || options.talk > 100 || pacing_flood ? 1ms : 10ms);
  }
  session_report.update(chat, joins_seen, game->observed());
  for (const auto& failure : chat.failures()) std::fprintf(stderr, "chat server: %s\n", failure.c_str());
  // Blocks and a group left open may have come since the last turn.
  if (simulation.kept() != kept_written) local_service::write_world(kept, simulation.kept());
  say(fmt::format("stopped after {} client session(s)", chat.sessions_started()));
  return 0;
}
