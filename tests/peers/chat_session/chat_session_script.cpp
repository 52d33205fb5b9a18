/*
 * Plays the server's half of a chat session as a script of named steps, each a closure that runs
 * against the peer session when its turn comes. The expecting steps read one or more client
 * records and either check the fields on the spot or put them in the shared log; the sending steps
 * build their records from the session's protocol and write them as one block. The log links the
 * two sides: a join must be logged before an answer can echo its token, and the test reads the
 * same log from its own thread. The establishment script chains these steps after the handshake in
 * a fixed order. A separate function yields a similar establishment as decoded messages, with no
 * socket or encoding involved.
 */
#include "chat_session_script.hpp"

#include <utility>

#include <fmt/format.h>

#include "error/try.hpp"
#include "handshake_script.hpp"
#include "native/stream/routes.hpp"
#include "request_readers.hpp"
#include "session_records.hpp"

namespace peers {

namespace {

namespace model = native::model;
using Built = std::vector<error::Result<std::vector<std::uint8_t>>>;

error::Error script_error(std::string text) { return error::Error::transport("peer: " + std::move(text)); }

// Joins the built records in list order into one buffer and writes it once. A record that failed
// to build ends the step before the write, so the client never sees a partial batch.
error::Result<void> send_built(PeerSession& s, Built built) {
  std::vector<std::uint8_t> all;
  for (auto& record : built) {
    const auto bytes = TRY(std::move(record));
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  return s.send(std::move(all));
}

// Reads one hand-packed request with `read` and hands it to `keep`.
template <class Read, class Keep>
error::Result<void> read_request(PeerSession& s, Read read, Keep keep) {
  // The record is handed to `keep` only after `read` has succeeded, so a malformed request leaves
  // the log or the caller's variable untouched.
  auto got = s.expect_raw([&](bsn::BitReader& r) -> error::Result<void> {
    auto request = TRY(read(r));
    keep(std::move(request));
    return {};
  });
  TRY(got);
  return {};
}

}  // namespace

void ChatLog::add_join(JoinRequest join) {
  // Each adder and getter takes the same mutex, and the getters return copies, so a test can walk
  // its copy while a step is still appending.
  std::lock_guard lock(mutex_);
  joins_.push_back(std::move(join));
}
void ChatLog::add_leave(std::uint8_t index) {
  std::lock_guard lock(mutex_);
  leaves_.push_back(index);
}
void ChatLog::add_message(MessageRequest message) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(message));
}
void ChatLog::add_ping(std::int64_t time_us) {
  std::lock_guard lock(mutex_);
  pings_.push_back(time_us);
}
void ChatLog::add_frame_id(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  frame_ids_.push_back(id);
}
std::vector<std::int64_t> ChatLog::pings() const {
  std::lock_guard lock(mutex_);
  return pings_;
}
std::vector<std::uint32_t> ChatLog::frame_ids() const {
  std::lock_guard lock(mutex_);
  return frame_ids_;
}
std::vector<JoinRequest> ChatLog::joins() const {
  std::lock_guard lock(mutex_);
  return joins_;
}
std::vector<std::uint8_t> ChatLog::leaves() const {
  std::lock_guard lock(mutex_);
  return leaves_;
}
std::vector<MessageRequest> ChatLog::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

records::MembershipEntry member_join(std::uint32_t handle, std::string name, std::uint32_t presence_id) {
  records::MembershipEntry entry;
  entry.kind = model::MembershipKind::Join;
  entry.member_handle = handle;
  entry.presence_id = presence_id;
  // The name travels as a status of the entry, inside a full toon name whose region and realm are
  // both 1. Those values are the same for every member made here, so only handle, name and
  // presence id tell members apart.
  entry.statuses.push_back(records::name_status(model::ToonFullName{1, 0x5332, 1, std::move(name)}));
  return entry;
}

records::MembershipEntry member_leave(std::uint32_t handle) {
  records::MembershipEntry entry;
  entry.kind = model::MembershipKind::Leave;
  entry.member_handle = handle;
  return entry;
}

PeerStep send_records(std::function<Built(const native::protocol::Zo2NativeProtocol&)> build) {
  // The records are built when the step runs, not when the script is put together, because the
  // protocol comes from the live session.
  return [build = std::move(build)](PeerSession& s) { return send_built(s, build(s.protocol())); };
}

PeerStep send_members(std::uint8_t slot, bool end_of_initial, std::vector<records::MembershipEntry> changes) {
  return
      [=](PeerSession& s) { return send_built(s, {records::membership(s.protocol(), slot, end_of_initial, changes)}); };
}

PeerStep send_line(std::uint8_t slot, std::uint32_t member, std::string text) {
  return [=](PeerSession& s) {
    return send_built(s, {records::chat_message(s.protocol(), model::ChatMessage{slot, member, text})});
  };
}

PeerStep expect_join(std::shared_ptr<ChatLog> log) {
  return [log](PeerSession& s) {
    return read_request(s, read_chat_join, [&](JoinRequest join) { log->add_join(std::move(join)); });
  };
}

PeerStep send_join_answer(std::shared_ptr<ChatLog> log, records::JoinAnswer answer, bool echo_token) {
  return [=](PeerSession& s) -> error::Result<void> {
    // The captured answer is const inside the closure, so the token is set on a copy.
    auto reply = answer;
    if (echo_token) {
      // The token comes from the last join in the log at the moment the step runs. If two joins
      // are read before the first is answered, both answers carry the second one's token, so a
      // test that needs each token echoed must alternate reading and answering, as `answer_join`
      // does.
      const auto joins = log->joins();
      if (joins.empty()) return error::fail(script_error("no join to answer"));
      reply.token = joins.back().token;
    }
    return send_built(s, {records::chat_join(s.protocol(), reply)});
  };
}

PeerStep answer_join(std::shared_ptr<ChatLog> log, std::uint8_t slot, std::uint32_t local_member) {
  return [=](PeerSession& s) -> error::Result<void> {
    // The join has to be read first: this logs it, and the answer below then finds it as the
    // latest entry and copies its token.
    TRY(expect_join(log)(s));
    records::JoinAnswer answer;
    answer.success = true;
    answer.channel_index = slot;
    answer.member_handle = local_member;
    return send_join_answer(log, answer)(s);
  };
}

PeerStep expect_leave(std::shared_ptr<ChatLog> log) {
  return [log](PeerSession& s) {
    return read_request(s, read_chat_leave, [&](std::uint8_t index) { log->add_leave(index); });
  };
}

PeerStep expect_ping(std::shared_ptr<ChatLog> log) {
  return [log](PeerSession& s) -> error::Result<void> {
    auto ping = TRY(s.expect(1, 10, "Battlenet::Client::Connection::Ping"));
    const auto* time = ping.value.as_struct()->get("m_timeData");
    // A missing field and one that is not an integer are both script errors, so the log holds only
    // times the client really sent.
    if (time == nullptr || time->value.as_integer() == nullptr) return error::fail(script_error("ping without time"));
    log->add_ping(static_cast<std::int64_t>(*time->value.as_integer()));
    return {};
  };
}

PeerStep expect_maintenance(std::shared_ptr<ChatLog> log) {
  return [log](PeerSession& s) -> error::Result<void> {
    // Each of the two frames must carry at least one correlation header. The ids are logged in
    // arrival order, and a frame with several such headers would log them all.
    for (int i = 0; i < 2; ++i) {
      auto frame = TRY(s.expect(1, 13, "Battlenet::Client::Connection::MessageFrame"));
      const auto* headers = frame.value.as_struct()->get("m_headers");
      bool found = false;
      for (const auto& header : *headers->value.as_array()) {
        const auto& choice = *header.as_struct()->get("m_data")->value.as_choice();
        if (choice.index() != 1) continue;  // correlation
        log->add_frame_id(static_cast<std::uint32_t>(*choice.value().as_struct()->get("m_id")->value.as_integer()));
        found = true;
      }
      if (!found) return error::fail(script_error("maintenance frame without correlation"));
    }
    return {};
  };
}

PeerStep expect_club_subscription(native::model::ToonHandle toon) {
  return [toon](PeerSession& s) -> error::Result<void> {
    ClubSubscribeRequest request;
    // The request goes into a local rather than the log, since it is judged right here and the
    // test has nothing to read back.
    TRY(read_request(s, read_club_subscribe, [&](ClubSubscribeRequest got) { request = got; }));
    // The leading value must be zero and all four parts of the handle must match; a difference in
    // the realm alone fails the step.
    if (request.value != 0 || request.program_id != toon.program_id || request.region != toon.region ||
        request.realm != toon.realm || request.id != toon.id) {
      return error::fail(script_error("the club subscription names another toon"));
    }
    return {};
  };
}

PeerStep expect_message(std::shared_ptr<ChatLog> log) {
  return [log](PeerSession& s) {
    return read_request(s, read_chat_message, [&](MessageRequest m) { log->add_message(std::move(m)); });
  };
}

PeerStep expect_closed() {
  return [](PeerSession& s) -> error::Result<void> {
    // The reader fails on purpose whenever there are bytes to read: it takes the six-bit command
    // number just to name it in the error, so stray output from the client is easy to identify.
    auto got = s.expect_raw([](bsn::BitReader& r) -> error::Result<void> {
      auto command = TRY(r.read(6));
      return error::fail(script_error(fmt::format("the client wrote command {} instead of closing", command)));
    });
    // A close arrives as an error, and it is told from other failures by its complete message
    // text. Rewording that message where it is raised would make this step fail on a proper close.
    // Other errors, including the one raised by the reader above, are passed on by the next line.
    if (!got && got.error().message() == "transport error: peer: client closed the connection") return {};
    TRY(got);
    return error::fail(script_error("the client did not close"));
  };
}

// Each step keeps its own copy of the content, so the caller's object need not outlive this call.
// The toon list must not be empty, because the selection step compares with its first entry.
Script chat_session_script(std::shared_ptr<ChatLog> log, ChatSessionContent content) {
  Script script = handshake_script();
  script.then("cache-request", [](PeerSession& s) -> error::Result<void> {
    CacheRequest request;
    // This reader also needs the session's settings, hence the small lambda around it; the chat
    // readers take the bit reader alone and are passed directly.
    TRY(read_request(
        s, [&](bsn::BitReader& r) { return read_cache_request(r, s.settings()); },
        [&](CacheRequest got) { request = got; }));
    if (request.id != 1 || request.channel != 0x424E4554 || request.item != 0x434F4E46 ||
        request.locale != 0x656E5553 || !request.check_value_ok) {
      return error::fail(script_error("cache request carries the wrong fields"));
    }
    return {};
  });
  script.then("toon-list",
              [content](PeerSession& s) { return send_built(s, {records::toon_list(s.protocol(), content.toons)}); });
  script.then("toon-select", [content](PeerSession& s) -> error::Result<void> {
    ToonSelectRequest request;
    TRY(read_request(
        s, [&](bsn::BitReader& r) { return read_toon_select(r, s.settings()); },
        [&](ToonSelectRequest got) { request = std::move(got); }));
    // Only the name and the check value are tested. The realm is not compared but sent back as the
    // client gave it, together with the handle from the content.
    if (request.name != content.toons.front().name || !request.check_value_ok) {
      return error::fail(script_error("the client did not select its first toon"));
    }
    model::ToonSelected selected{request.name, request.realm, content.selected_handle};
    // The selection and an empty batch of cache items leave in one write, in this order.
    return send_built(s, {records::toon_selected(s.protocol(), selected),
                          records::cache_items(s.protocol(), model::CacheStreamItems{})});
  });
  script.then("statistics", [](PeerSession& s) -> error::Result<void> {
    // The arrival of the request is all that is checked; its fields are not looked at.
    auto record = TRY(s.expect(4, 2, "Battlenet::Client::Presence::StatisticsSubscribe"));
    return {};
  });
  script.then("list-requests", [](PeerSession& s) -> error::Result<void> {
    // The two requests are read in this order, and both are consumed before the next step sends
    // its answers.
    TRY(s.expect(5, 25, "Battlenet::Client::Chat::EnumConferenceDescriptions"));
    TRY(s.expect(5, 21, "Battlenet::Client::Chat::ChannelListRequest"));
    return {};
  });
  script.then("channel-pages", [content](PeerSession& s) {
    model::ConferenceDescriptions page;
    // All conferences fit in one page, so it is marked as the last one. The channel list that
    // follows in the same write is empty.
    page.is_last = true;
    for (auto id : content.conference_ids) page.entries.push_back(model::ConferenceDescription{id, 0, false});
    return send_built(s, {records::conference_descriptions(s.protocol(), page),
                          records::channel_list(s.protocol(), model::ChannelList{})});
  });
  script.then("first-join", answer_join(log, content.first_slot, content.local_member));
  // The end-of-initial flag marks this single page as the whole listing. A test that changes
  // `local_member` must change `first_members` too, or the listing will not contain the handle
  // given in the join answer.
  script.then("first-members", send_members(content.first_slot, true, content.first_members));
  return script;
}

std::vector<DecodedRecord> one_channel_establishment() {
  namespace routes = native::stream::routes;
  using native::model::IncomingKind;
  using native::model::make_incoming;
  std::vector<DecodedRecord> records;
  records.push_back({routes::kCacheItems, make_incoming<IncomingKind::CacheStreamItems>()});
  records.push_back(
      {routes::kToonList, make_incoming<IncomingKind::ToonList>(native::model::ToonList{{{"Raynor", 1}}})});
  records.push_back({routes::kToonSelected, make_incoming<IncomingKind::ToonSelected>(
                                                native::model::ToonSelected{"Raynor", 1, {1, 0x5332, 1, 77}})});
  native::model::ConferenceDescriptions conferences;
  conferences.entries = {{1033, 0, false}};
  conferences.is_last = true;
  records.push_back(
      {routes::kConferenceDescriptions, make_incoming<IncomingKind::ConferenceDescriptions>(std::move(conferences))});
  records.push_back({routes::kChannelList, make_incoming<IncomingKind::ChannelList>()});
  native::model::ChatJoin joined;
  // The token keeps its default here, since no client request exists from which to echo one.
  joined.success = true;
  joined.channel_index = 0;
  joined.member_handle = 100;
  records.push_back({routes::kJoinAnswer, make_incoming<IncomingKind::ChatJoin>(joined)});
  native::model::ChatMembership page;
  page.channel_index = 0;
  page.end_of_initial = true;
  native::model::MembershipChange me;
  // This is the handle given in the join answer above, which is what makes the sole listed member
  // the local user.
  me.member_handle = 100;
  me.presence_id = 7;
  me.display_name = "Raynor";
  page.changes = {me};
  records.push_back({routes::kMembership, make_incoming<IncomingKind::ChatMembership>(std::move(page))});
  return records;
}

}  // namespace peers
