/*
 * Plays the server's half of a session start as an ordered list of named steps appended to the
 * handshake script. A step usually reads and checks one client request, builds its answers with
 * the record builders and passes them to send_all, which writes them in one go. The values sent
 * come mostly from the shared session_content(), so a test can compare what the client decoded
 * with the same object. A failed read, check or build ends its step with an error.
 */
#include "error/try.hpp"
#include "session_script.hpp"

#include <fmt/format.h>

#include "handshake_script.hpp"
#include "request_readers.hpp"
#include "session_records.hpp"

namespace peers {

namespace {

using bsn::BsnValue;
namespace model = native::model;

error::Error script_error(std::string text) { return error::Error::transport(std::move(text)); }

// Sends records built by the session record builders.
error::Result<void> send_all(PeerSession& s, std::vector<error::Result<std::vector<std::uint8_t>>> built) {
  // A record that failed to build returns its error from the loop, before anything is sent, so the
  // client sees either the whole group or none of it.
  std::vector<std::uint8_t> all;
  for (auto& record : built) {
    const auto bytes = TRY(std::move(record));
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  // One write: the client must take the records apart itself.
  return s.send(std::move(all));
}

}  // namespace

// Built once on first use and never changed afterwards, so the script's steps and the test share
// one object and the reference stays valid until the program ends. Members not set here keep the
// defaults from the struct.
const SessionContent& session_content() {
  static const SessionContent content = [] {
    SessionContent c;
    for (int i = 0; i < 2; ++i) {
      model::CacheStreamItem item;
      // The first item takes the lowest 32-bit time, an edge value for the decoder, and the second
      // an ordinary one. Their handles are filled with 0x30 and 0x31, so swapped items would show.
      item.publication_time = i == 0 ? INT32_MIN : 1700000000;
      item.content_handle.fill(static_cast<std::uint8_t>(0x30 + i));
      c.cache_items.items.push_back(item);
    }
    c.cache_items.offset = 0;
    c.cache_items.total_items = 2;
    c.cache_items.token = 1;
    c.presence_fields.entries = {{0x10005, 1, {0}, std::uint16_t{4}}, {0x50004, 4, {9}, std::nullopt}};
    // The two ids in this update are the ones presence_fields lists above, in the same order;
    // change both together.
    c.presence_update = {7, 9, {0x00, 0x00, 0x03, 0xE8, 0x01, 0x00, 'X', 'Y'}, {}, {0x10005, 0x50004}, {4}, true};
    return c;
  }();
  return content;
}

Script session_script() {
  Script script = handshake_script();
  script.then("toon-list",
              [](PeerSession& s) { return send_all(s, {records::toon_list(s.protocol(), session_content().toons)}); });
  // The raw reader can return only success or an error, so the decoded request is copied out
  // through the captured variable. It is looked at only after TRY(got) has confirmed the read.
  script.then("cache", [](PeerSession& s) -> error::Result<void> {
    CacheRequest request;
    auto got = s.expect_raw([&](bsn::BitReader& r) -> error::Result<void> {
      auto read = TRY(read_cache_request(r, s.settings()));
      request = read;
      return {};
    });
    TRY(got);
    if (request.id != 1 || request.channel != 0x424E4554 || request.item != 0x434F4E46 ||
        request.locale != 0x656E5553 || !request.check_value_ok) {
      return error::fail(script_error("cache request carries the wrong fields"));
    }
    return send_all(s, {records::cache_items(s.protocol(), session_content().cache_items)});
  });
  script.then("toon-select", [](PeerSession& s) -> error::Result<void> {
    ToonSelectRequest request;
    auto got = s.expect_raw([&](bsn::BitReader& r) -> error::Result<void> {
      auto read = TRY(read_toon_select(r, s.settings()));
      request = read;
      return {};
    });
    TRY(got);
    if (!request.check_value_ok) return error::fail(script_error("toon selection check value is wrong"));
    // Name and realm are echoed from the client's own request, while the handle is the fixed one
    // the test knows.
    model::ToonSelected selected{request.name, request.realm, session_content().selected_handle};
    return send_all(s, {records::toon_selected(s.protocol(), selected)});
  });
  script.then("statistics-subscribe", [](PeerSession& s) -> error::Result<void> {
    auto record = TRY(s.expect(4, 2, "Battlenet::Client::Presence::StatisticsSubscribe"));
    const auto* on = record.value.as_struct()->get("m_on");
    // A missing member fails just as a false one does.
    if (on == nullptr || on->value != BsnValue::boolean(true)) {
      return error::fail(script_error("statistics subscription is not on"));
    }
    return {};
  });
  script.then("start-up-records", [](PeerSession& s) {
    const auto& p = s.protocol();
    // The counts differ within a record, such as 1 matchmaker, 2 leagues and 3 configurations, so
    // a decoder that mixes them up is noticed. The welcome has one realm mapping with two sources.
    return send_all(
        s, {records::game_site_info(p, 2), records::toon_blocks(p, 0, true), records::current_season(p, true, 1, 2, 3),
            records::current_season_error(p, 7), records::welcome(p, {1, {2}, 3, "depot", "path"}),
            records::settings_available(p), records::record(p, 15, 14, {})});
  });
  // The client must send one ping and then two message frames, in this order, before the answer
  // goes out. Their contents are not examined here.
  script.then("upkeep", [](PeerSession& s) -> error::Result<void> {
    auto ping = TRY(s.expect(1, 10, "Battlenet::Client::Connection::Ping"));
    for (int i = 0; i < 2; ++i) {
      auto frame = TRY(s.expect(1, 13, "Battlenet::Client::Connection::MessageFrame"));
    }
    native::protocol::FieldList correlation;
    correlation.emplace_back("m_id", BsnValue::integer(0));
    correlation.emplace_back("m_reply", BsnValue::boolean(true));
    auto header = TRY(records::frame_header(s.protocol(), "correlation", std::move(correlation)));
    return send_all(s, {records::message_frame(s.protocol(), 129, {std::move(header)}, {0x01})});
  });
  script.then("temporary-presence", [](PeerSession& s) -> error::Result<void> {
    auto request = TRY(s.expect(4, 4, "Battlenet::Client::Presence::TemporaryPresenceRequest"));
    const auto& p = s.protocol();
    native::protocol::FieldList result;
    result.emplace_back("m_result", BsnValue::integer(0));
    // The field descriptions go out before the update that uses their ids.
    return send_all(
        s, {records::record(p, 4, 4, std::move(result)), records::presence_fields(p, session_content().presence_fields),
            records::presence_update(p, session_content().presence_update, std::pair{true, 3u})});
  });
  script.then("toon-name", [](PeerSession& s) -> error::Result<void> {
    auto request = TRY(s.expect(14, 3, "Battlenet::Client::Profile::ResolveToonNameToHandleRequest"));
    const auto& c = session_content();
    return send_all(s, {records::toon_name_answer(s.protocol(), {c.resolved_name, 0, c.resolved_handle})});
  });
  script.then("profile-read", [](PeerSession& s) -> error::Result<void> {
    ProfileReadRequest request;
    auto got = s.expect_raw([&](bsn::BitReader& r) -> error::Result<void> {
      auto read = TRY(read_profile_read(r, s.protocol()));
      request = read;
      return {};
    });
    TRY(got);
    if (request.path != std::vector<std::uint8_t>{0x14}) return error::fail(script_error("profile read path is wrong"));
    const auto& p = s.protocol();
    // Both answers carry the id the client chose, so they match its request whatever number it
    // used; the start comes before the data block.
    return send_all(s, {records::profile_read_answer(p, request.request_id, model::ProfileReadStart{1, 3}),
                        records::profile_read_answer(p, request.request_id,
                                                     model::ProfileReadBlock{session_content().profile_block})});
  });
  // Sends the answer without reading a request first.
  script.then("address-query", [](PeerSession& s) {
    return send_all(s, {records::address_query_answer(s.protocol(), session_content().address_query)});
  });
  return script;
}

}  // namespace peers
