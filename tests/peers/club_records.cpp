/*
 * Builds the server's club records for slot 13 as lists of named fields, which the schema-driven
 * helpers then encode. The club list and the club information share one routine for their entries,
 * while the search, clan tag, invite and settings records are each filled directly. Reserved
 * fields get fixed, mostly non-zero values, so a client that misreads the layout is likely to pick
 * up a visibly wrong number. Schema lookup or encoding errors are returned to the caller in place
 * of bytes.
 */
#include "club_records.hpp"

#include "error/try.hpp"
#include "schema_values.hpp"
#include "session_records.hpp"

namespace peers::records {

namespace {

using bsn::BsnValue;
using native::protocol::FieldList;
namespace model = native::model;

error::Result<std::vector<BsnValue>> entries(const Protocol& protocol, std::uint8_t command,
                                             const std::vector<ClubEntry>& clubs) {
  // The element type is looked up under the command being built, since commands 46 and 55 each
  // have their own path to the club list in the schema.
  auto entry_type = TRY(type_at(protocol, 13, command, {"m_clubs", "[]"}));
  std::vector<BsnValue> values;
  for (const ClubEntry& club : clubs) {
    const model::ClubSummary& s = club.summary;
    FieldList fields;
    fields.emplace_back("m_reserved1", BsnValue::integer(0xFFFFFFFF));  // fillers the walk must skip
    fields.emplace_back("m_clubId", BsnValue::integer(s.club_id));
    fields.emplace_back("m_reserved2", BsnValue::integer(0xFF));
    // A club without a name is sent with an empty one, so the two cases look the same to the
    // client.
    fields.emplace_back("m_name", BsnValue::string(s.name.value_or("")));
    fields.emplace_back("m_reserved3", BsnValue::integer(0xFFFFFFFFFFFFFFFFull));
    fields.emplace_back("m_category", BsnValue::integer(s.category));
    fields.emplace_back("m_kind", BsnValue::integer(s.kind));
    // The avatar bytes come from the test, but the banner is only a yes or no: when present it is
    // 40 filler bytes, enough to check that a reader steps over it correctly.
    fields.emplace_back("m_avatar", club.avatar ? BsnValue::some(BsnValue::bytes(*club.avatar)) : BsnValue::none());
    fields.emplace_back("m_banner", club.banner ? BsnValue::some(BsnValue::bytes(std::vector<std::uint8_t>(40, 0xBB)))
                                                : BsnValue::none());
    // Only the lowest bit carries the flag; the upper seven come from the test, whose own lowest
    // bit is masked off. Example: high bits 0x03 on a club that is not private give 0x02, a
    // non-zero byte that still means not private.
    fields.emplace_back("m_private", BsnValue::integer((club.private_high_bits & 0xFE) | (s.is_private ? 1 : 0)));
    fields.emplace_back("m_reserved8", BsnValue::integer(0xFFFFFFFFFFFFFFFFull));
    auto value = TRY(struct_with(protocol, entry_type, std::move(fields)));
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace

// The plain case: no extra bits around the private flag, no avatar and no banner. Tests set those
// on the returned entry when they need them.
ClubEntry club_entry(model::ClubSummary summary) { return ClubEntry{std::move(summary), 0, std::nullopt, false}; }

error::Result<Bytes> toon_clubs(const Protocol& protocol, const std::vector<ClubEntry>& clubs) {
  auto values = TRY(entries(protocol, 46, clubs));
  FieldList fields;
  fields.emplace_back("m_clubs", BsnValue::array(std::move(values)));
  // One zero byte per club after the list: the record's length rule.
  fields.emplace_back("m_trailer", BsnValue::array(std::vector<BsnValue>(clubs.size(), BsnValue::integer(0))));
  return record(protocol, 13, 46, std::move(fields));
}

error::Result<Bytes> club_info(const Protocol& protocol, const std::vector<ClubEntry>& clubs) {
  auto values = TRY(entries(protocol, 55, clubs));
  FieldList fields;
  fields.emplace_back("m_clubs", BsnValue::array(std::move(values)));
  // The entries are built as for the club list, but this record ends with a completion flag,
  // always true here, in place of the per-club trailer.
  fields.emplace_back("m_complete", BsnValue::boolean(true));
  return record(protocol, 13, 55, std::move(fields));
}

error::Result<Bytes> club_search(const Protocol& protocol, std::uint32_t token, const std::vector<std::uint32_t>& ids) {
  std::vector<BsnValue> values;
  // A search answer holds bare club ids, in the given order, and no summaries; the token is the
  // caller's to match with the search it answers.
  for (std::uint32_t id : ids) values.push_back(BsnValue::integer(id));
  FieldList fields;
  fields.emplace_back("m_token", BsnValue::integer(token));
  fields.emplace_back("m_clubs", BsnValue::array(std::move(values)));
  return record(protocol, 13, 51, std::move(fields));
}

error::Result<Bytes> member_clan_tag(const Protocol& protocol, const model::MemberClanTag& tag) {
  // The answer nests the request's token in a structure of its own, which has to be built with its
  // own schema type before it can be placed in the record.
  auto request_type = TRY(type_at(protocol, 13, 53, {"GetMemberClanTags"}));
  FieldList request;
  request.emplace_back("m_token", BsnValue::integer(tag.token));
  auto request_value = TRY(struct_with(protocol, request_type, std::move(request)));
  FieldList fields;
  fields.emplace_back("GetMemberClanTags", std::move(request_value));
  fields.emplace_back("m_result", BsnValue::integer(tag.result));
  // An absent id or tag is encoded as an empty optional, which stays distinct from a present zero
  // or a present empty string.
  fields.emplace_back("m_clubId", tag.club_id ? BsnValue::some(BsnValue::integer(*tag.club_id)) : BsnValue::none());
  fields.emplace_back("m_clubTag", tag.tag ? BsnValue::some(BsnValue::string(*tag.tag)) : BsnValue::none());
  return record(protocol, 13, 53, std::move(fields));
}

error::Result<Bytes> club_invite(const Protocol& protocol, const model::ClubInviteAction& invite) {
  FieldList fields;
  // Only the program and the club id come from the invite; the action and the reserved values are
  // the same in every record built here.
  fields.emplace_back("m_action", BsnValue::integer(1));
  fields.emplace_back("m_program", BsnValue::integer(invite.program));
  fields.emplace_back("m_reserved1", BsnValue::integer(0xFF));
  fields.emplace_back("m_clubId", BsnValue::integer(invite.club_id));
  fields.emplace_back("m_reserved4", BsnValue::integer(4));
  return record(protocol, 13, 54, std::move(fields));
}

error::Result<Bytes> club_settings(const Protocol& protocol, std::string motd, std::string description) {
  FieldList fields;
  fields.emplace_back("m_motd", BsnValue::string(std::move(motd)));
  fields.emplace_back("m_description", BsnValue::string(std::move(description)));
  // The creation field is always -1, so callers can vary only the two texts.
  fields.emplace_back("m_created", BsnValue::integer(-1));
  return record(protocol, 13, 57, std::move(fields));
}

}  // namespace peers::records
