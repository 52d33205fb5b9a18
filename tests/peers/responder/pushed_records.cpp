// The records the fake chat server sends without being asked.

#include <functional>
#include <utility>

#include "responder.hpp"
#include "session_records.hpp"

namespace peers {

namespace {

using bsn::BsnValue;
using native::protocol::FieldList;
using Protocol = native::protocol::Zo2NativeProtocol;
namespace model = native::model;

using Build = std::function<error::Result<Bytes>(const Protocol&, const ServerWorld&)>;

// Field list for the records below that carry a single field.
FieldList one(std::string name, BsnValue value) {
  FieldList fields;
  fields.emplace_back(std::move(name), std::move(value));
  return fields;
}

// A record of slot 13, command 50, which has no type: the client skips it
// as exactly 38 bytes.
Bytes unmapped_club_record() {
  // Filler for the whole 38 bytes; the next two lines overwrite the front, where the 11-bit header
  // goes.
  Bytes bytes(38, 0x5A);
  bytes[0] = 50 | 0x40 | 0x80;  // command 50, slot flag, slot 13 = 0b1101
  // The slot is split over the byte boundary with its top bit first: bit 7 of byte 0 holds the
  // leading 1 of 1101, the low three bits here hold 101. 0x58 is the filler 0x5A with those three
  // bits cleared.
  bytes[1] = 0x58 | 0b101;
  return bytes;
}

// The table is built on the first call and then shared. Its lambdas give builders of differing
// parameters one signature, so that a record is built from the protocol and world of the moment it
// is asked for. Entries that take no world use fixed values. Names must stay unique, since
// pushed_record takes the first match.
const std::vector<std::pair<std::string, Build>>& builders() {
  static const std::vector<std::pair<std::string, Build>> table = {
      {"toon-list", [](const Protocol& p, const ServerWorld& w) { return records::toon_list(p, w.toons); }},
      {"friends", [](const Protocol& p, const ServerWorld& w) { return records::friends_page(p, w.friends, true); }},
      {"account-blocks",
       [](const Protocol& p, const ServerWorld& w) { return records::account_blocks(p, w.blocked, true); }},
      {"toon-blocks", [](const Protocol& p, const ServerWorld&) { return records::toon_blocks(p, 0, true); }},
      {"game-site-info", [](const Protocol& p, const ServerWorld&) { return records::game_site_info(p, 2); }},
      {"current-season",
       [](const Protocol& p, const ServerWorld&) { return records::current_season(p, true, 1, 2, 3); }},
      {"current-season-error",
       [](const Protocol& p, const ServerWorld&) { return records::current_season_error(p, 7); }},
      {"welcome",
       [](const Protocol& p, const ServerWorld&) {
         return records::welcome(p, {1, {2}, 3, "depot", "path"});
       }},
      {"club-settings",
       [](const Protocol& p, const ServerWorld&) { return records::club_settings(p, "Welcome", "About us"); }},
      {"settings-available", [](const Protocol& p, const ServerWorld&) { return records::settings_available(p); }},
      {"initial-notifies-complete",
       [](const Protocol& p, const ServerWorld&) { return records::record(p, 15, 14, {}); }},
      {"server-version",
       [](const Protocol& p, const ServerWorld&) {
         return records::record(p, 1, 3, one("m_version", BsnValue::integer(97364)));
       }},
      {"regulator-update", [](const Protocol& p, const ServerWorld&) { return records::record(p, 1, 11, {}); }},
      {"statistics-update",
       [](const Protocol& p, const ServerWorld&) {
         // Route (4, 3) is also the answer to a statistics request, which reports 1234, so the
         // count tells the two apart.
         return records::record(p, 4, 3, one("m_onlineCount", BsnValue::integer(9)));
       }},
      {"address-query",
       [](const Protocol& p, const ServerWorld&) {
         return records::address_query_answer(p, {5, model::ProfileAddress{1, 99}, std::nullopt});
       }},
      {"member-clan-tags",
       [](const Protocol& p, const ServerWorld& w) { return records::member_clan_tag(p, w.clan_tag); }},
      {"club-invitation",
       [](const Protocol& p, const ServerWorld& w) { return records::club_invite(p, w.invitation); }},
      {"whisper",
       [](const Protocol& p, const ServerWorld& w) {
         // `false` marks a whisper that reaches the client; the whisper answer in the table passes
         // `true` for the echo of the client's own.
         return records::whisper(p, {w.whisperer, "hello"}, false);
       }},
      {"unmapped-club-record",
       [](const Protocol&, const ServerWorld&) -> error::Result<Bytes> { return unmapped_club_record(); }},
      {"logon-response", [](const Protocol& p, const ServerWorld&) { return records::record(p, 0, 0, {}); }},
      {"resume-response", [](const Protocol& p, const ServerWorld&) { return records::record(p, 0, 1, {}); }},
      {"proof-request", [](const Protocol& p, const ServerWorld&) { return records::record(p, 0, 2, {}); }},
      {"configuration", [](const Protocol& p, const ServerWorld&) { return records::record(p, 0, 18, {}); }},
      {"boom", [](const Protocol& p,
                  const ServerWorld&) { return records::record(p, 1, 1, one("m_error", BsnValue::integer(5))); }},
  };
  return table;
}

}  // namespace

// Names in table order, so a test can walk them and send the lot through Responder::push.
std::vector<std::string> pushed_record_names() {
  std::vector<std::string> names;
  for (const auto& [name, build] : builders()) names.push_back(name);
  return names;
}

// A linear search by exact name. An unknown name comes back as an error, which ends the script
// step that asked, whereas Responder::row aborts on one.
error::Result<Bytes> pushed_record(const Protocol& protocol, const ServerWorld& world, std::string_view name) {
  for (const auto& [known, build] : builders()) {
    if (known == name) return build(protocol, world);
  }
  return error::fail(error::Error::transport("peer: no pushed record named " + std::string(name)));
}

}  // namespace peers
