// The club service's requests (slot 13). The subscription and the answer to
// an invitation are packed by hand; the search and the information request
// are schema-encoded.

#include "error/try.hpp"
#include "native/decode/route_schema.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

using bsn::BsnValue;
using Record = std::vector<std::uint8_t>;

namespace routes = stream::routes;

error::Result<void> write_fields(bsn::BitWriter& writer,
                                 std::initializer_list<std::pair<std::uint64_t, unsigned>> fields) {
  for (const auto& [value, bits] : fields) {
    TRY(writer.write(value, bits));
  }
  return {};
}

}  // namespace

error::Result<Record> Zo2NativeProtocol::club_subscribe(std::uint32_t value, const model::ToonHandle& handle) const {
  auto writer = TRY(write_route_header(routes::kToonClubs));
  // Program first, as a whisper's toon handle goes out.
  TRY(write_fields(writer,
                   {{value, 32}, {handle.program_id, 32}, {handle.region, 8}, {handle.realm, 32}, {handle.id, 64}}));
  writer.align();
  return std::move(writer).take_bytes();
}

error::Result<Record> Zo2NativeProtocol::club_invite_answer(std::uint32_t program, std::uint32_t club_id,
                                                            std::uint8_t action) const {
  auto writer = TRY(write_route_header(routes::kClubInvite));
  // The program and the club id sit where the invitation carried them.
  TRY(write_fields(writer, {{action, 2}, {program, 32}, {0, 8}, {0, 32}, {0, 64}, {club_id, 32}, {4, 11}, {0, 16}}));
  writer.align();
  return std::move(writer).take_bytes();
}

error::Result<Record> Zo2NativeProtocol::club_search_request(std::uint32_t token, std::string_view text) const {
  const auto& club = routes_->clubs;
  auto request_type = TRY(club.search_request);
  auto name_type = TRY(club.search_name);
  auto marker_type = TRY(club.search_marker);

  FieldList name_fields;
  name_fields.emplace_back("m_name", BsnValue::string(std::string(text)));
  name_fields.emplace_back("m_type", BsnValue::integer(1));
  name_fields.emplace_back("m_category", BsnValue::integer(0));
  name_fields.emplace_back("m_locale", BsnValue::four_cc(0));
  auto name = TRY(struct_value(name_type, std::move(name_fields)));

  FieldList marker_fields;
  marker_fields.emplace_back("m_token", BsnValue::integer(token));
  auto marker = TRY(struct_value(marker_type, std::move(marker_fields)));

  FieldList fields;
  fields.emplace_back("SearchClubs", std::move(marker));
  fields.emplace_back("m_search", BsnValue::choice(0, std::move(name)));
  auto value = TRY(struct_value(request_type, std::move(fields)));
  return encode_request(routes::kClubSearch, request_type, value);
}

error::Result<Record> Zo2NativeProtocol::club_info_request(std::uint32_t token,
                                                           std::span<const std::uint32_t> club_ids) const {
  // The request's own type when the metadata names one; the route's type
  // otherwise.
  auto type = TRY(routes_->clubs.info_request);

  std::vector<BsnValue> ids;
  for (std::uint32_t id : club_ids) ids.push_back(BsnValue::integer(id));
  FieldList fields;
  fields.emplace_back("m_token", BsnValue::integer(token));
  fields.emplace_back("m_clubs", BsnValue::array(std::move(ids)));
  auto value = TRY(struct_value(type, std::move(fields)));
  return encode_request(routes::kClubInfo, type, value);
}

}  // namespace native::protocol
