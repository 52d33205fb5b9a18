// The club service's routes (slot 13), and the decoders of the search
// answer, the member clan tag answer, the invitation and the settings; the
// two club lists are walked in club_walk.cpp.

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/decode/club_decoders.hpp"
#include "native/decode/field_errors.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/route_decoders.hpp"

namespace native::decode {

namespace {

using error::Int128;
using model::IncomingKind;

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

}  // namespace

// An array ends the descent: its elements are tested as integers but never entered, so ids held in
// structs or arrays inside an array are not collected. A bare integer outside an array matches no
// branch and is ignored. Duplicates are kept, in the order they are met.
void collect_club_ids(const bsn::BsnValue& value, std::vector<std::uint32_t>& ids) {
  if (const auto* elements = value.as_array()) {
    for (const bsn::BsnValue& element : *elements) {
      const Int128* id = element.as_integer();
      // The range is tested before the cast because narrowing would turn 4294967296 into club 0.
      // An element that does not fit is dropped and the rest of the array is still read.
      if (id != nullptr && *id >= 0 && *id <= 0xFFFFFFFFLL) ids.push_back(static_cast<std::uint32_t>(*id));
    }
  } else if (const auto* optional = value.as_optional()) {
    if (optional->has_value()) collect_club_ids(*optional->get(), ids);
  } else if (const auto* choice = value.as_choice()) {
    collect_club_ids(choice->value(), ids);
  } else if (const auto* s = value.as_struct()) {
    // Field names are not looked at, so an integer array under any field adds to the ids.
    for (const bsn::BsnField& field : s->fields) collect_club_ids(field.value, ids);
  }
}

// An answer without any integer array is a success with an empty list, not an error.
error::Result<std::vector<std::uint32_t>> decode_club_search(const protocol::Zo2NativeProtocol& protocol,
                                                             std::uint32_t type_id, bsn::BitReader& reader) {
  auto value = TRY(bsn::BsnCodec::decode_from(protocol.metadata(), reader, type_id));
  std::vector<std::uint32_t> ids;
  collect_club_ids(value, ids);
  return ids;
}

// The request token and the result are required, and lacking either fails the decode. The club id
// and the tag are optional and keep the model's defaults when absent.
error::Result<model::MemberClanTag> decode_member_clan_tag(const protocol::Zo2NativeProtocol& protocol,
                                                           std::uint32_t type_id, bsn::BitReader& reader) {
  auto value = TRY(bsn::BsnCodec::decode_from(protocol.metadata(), reader, type_id));
  const auto* answer = value.as_struct();
  if (answer == nullptr) return error::fail(protocol_error("member-clan-tag response is not a struct"));
  const bsn::BsnField* request = answer->get("GetMemberClanTags");
  // A missing field and one that is not a struct both become null here and share one error.
  const auto* request_struct = request != nullptr ? request->value.as_struct() : nullptr;
  if (request_struct == nullptr) return error::fail(protocol_error("member-clan-tag response omits its request token"));
  const bsn::BsnField* token = request_struct->get("m_token");
  if (token == nullptr) return error::fail(protocol_error("member-clan-tag response omits its token"));

  model::MemberClanTag tag;
  auto token_number = TRY(value_u32(token->value, "member-clan-tag token"));
  tag.token = token_number;
  const bsn::BsnField* result = answer->get("m_result");
  if (result == nullptr) return error::fail(field_error(field_text::kMemberClanTagOmitsResult));
  auto result_number = TRY(value_integer(result->value, "member-clan-tag result"));
  // Checked before narrowing: 65535 passes, while 65536 fails instead of wrapping to 0.
  if (result_number < 0 || result_number > 65535) {
    return error::fail(field_error(field_text::kMemberClanTagResultOutsideU16));
  }
  tag.result = static_cast<std::uint16_t>(result_number);
  // An absent id is skipped, but one that is present and refused by member_clan_id fails the whole
  // record.
  if (const bsn::BsnField* club = answer->get("m_clubId")) {
    if (const bsn::BsnValue* id = present_value(club->value)) {
      auto club_id = TRY(member_clan_id(*id));
      tag.club_id = club_id;
    }
  }
  // More lenient than the id above: a value that is not a string, or is empty, leaves the tag
  // unset without an error.
  if (const bsn::BsnField* text = answer->get("m_clubTag")) {
    const bsn::BsnValue* inner = present_value(text->value);
    const std::string* s = inner != nullptr ? inner->as_string() : nullptr;
    if (s != nullptr && !s->empty()) tag.tag = *s;
  }
  return tag;
}

// Positions count from the reader's bit 0, not from where it stands on entry, so the record must
// begin there.
error::Result<model::ClubInviteAction> decode_club_invite(bsn::BitReader& reader) {
  TRY(seek_buffered(reader, 13));
  auto program = TRY(reader.read(32));
  TRY(seek_buffered(reader, 149));
  auto club_id = TRY(reader.read(32));
  // 208 bits, whatever the schema type says.
  TRY(seek_buffered(reader, 208));
  // The club id comes first here although the program is read first; both are u32, so the compiler
  // would not notice a swap.
  return model::ClubInviteAction{static_cast<std::uint32_t>(club_id), static_cast<std::uint32_t>(program)};
}

// The values are dropped, but each read is needed to move the reader to the end of the body, since
// no length says where that is.
error::Result<model::StartupSummary> decode_club_settings(bsn::BitReader& reader) {
  TRY(read_text(reader, kLongText));
  TRY(read_text(reader, kLongText));
  TRY(reader.read(32));
  TRY(reader.read(32));
  for (int i = 0; i < 3; ++i) TRY(read_biased_i32(reader));
  return model::StartupSummary{"club-settings", 0, std::nullopt};
}

RouteResult route_toon_clubs(const RouteInput& input) {
  auto clubs = TRY(decode_toon_clubs(input.protocol, input.type_id, input.reader));
  return model::make_incoming<IncomingKind::ClubSummaries>(std::move(clubs));
}

RouteResult route_club_search(const RouteInput& input) {
  auto ids = TRY(decode_club_search(input.protocol, input.type_id, input.reader));
  return model::make_incoming<IncomingKind::ClubSearch>(std::move(ids));
}

RouteResult route_member_clan_tag(const RouteInput& input) {
  auto tag = TRY(decode_member_clan_tag(input.protocol, input.type_id, input.reader));
  return model::make_incoming<IncomingKind::MemberClanTag>(std::move(tag));
}

// The layout is fixed, so neither the protocol nor the type id is passed on.
RouteResult route_club_invite(const RouteInput& input) {
  auto invite = TRY(decode_club_invite(input.reader));
  return model::make_incoming<IncomingKind::ClubInviteAction>(invite);
}

// The payload has the same type as in route_toon_clubs; only the kind tells the two messages
// apart.
RouteResult route_club_info(const RouteInput& input) {
  auto clubs = TRY(decode_club_info(input.protocol, input.type_id, input.reader));
  return model::make_incoming<IncomingKind::ClubInfo>(std::move(clubs));
}

RouteResult route_club_settings(const RouteInput& input) {
  auto summary = TRY(decode_club_settings(input.reader));
  return model::make_incoming<IncomingKind::StartupSummary>(summary);
}

}  // namespace native::decode
