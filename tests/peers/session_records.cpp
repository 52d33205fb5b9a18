/*
 * Turns model values and plain counts into encoded server records. The builders share one path:
 * type_at finds the nested types a record uses, struct_with makes the inner values, and record
 * adds the remaining members and encodes the whole. Because types come from the protocol's schema,
 * the code here states field names and values but no bit widths or field order. A member left out
 * takes its zero value, while a wrong field name comes back as an error instead of bytes. Nothing
 * is kept between calls.
 */
#include "error/try.hpp"
#include "session_records.hpp"

#include "schema_values.hpp"

namespace peers::records {

namespace {

using bsn::BsnValue;
using native::protocol::FieldList;
namespace model = native::model;

// Follows a path one step at a time: a name enters a struct member and "[]" enters the element
// type of an array. {"m_headers", "[]"} therefore ends at the type of one header, and an empty
// path returns the starting type. There is no step for a choice, so callers look up the arm and
// start a second walk from its type.
error::Result<std::uint32_t> walk(const Protocol& protocol, std::uint32_t type, const std::vector<std::string>& path) {
  for (const std::string& step : path) {
    auto next = TRY(step == "[]" ? protocol.array_element(type) : protocol.member_type(type, step));
    type = next;
  }
  return type;
}

// `count` zero values of a type.
error::Result<std::vector<BsnValue>> zeros(const Protocol& protocol, std::uint32_t type, std::size_t count) {
  std::vector<BsnValue> values;
  // Each element is built from the schema separately. A count of 0 gives an empty list without
  // looking at the type.
  for (std::size_t i = 0; i < count; ++i) {
    auto value = TRY(zero_value(protocol, type));
    values.push_back(std::move(value));
  }
  return values;
}

// Keeps the order of the numbers, which matters where two lists of one record are matched by
// position.
BsnValue integers(const auto& numbers) {
  std::vector<BsnValue> values;
  for (auto n : numbers) values.push_back(BsnValue::integer(n));
  return BsnValue::array(std::move(values));
}

}  // namespace

// The path starts at the record that the slot and command identify, so a builder can name nested
// types by where they occur and needs no type ids.
error::Result<std::uint32_t> type_at(const Protocol& protocol, std::uint8_t slot, std::uint8_t command,
                                     const std::vector<std::string>& path) {
  auto root = TRY(protocol.incoming_type(slot, command));
  return walk(protocol, root, path);
}

// Every builder that returns bytes ends here. The order of the fields does not matter, because
// struct_with lays them out as declared.
error::Result<Bytes> record(const Protocol& protocol, std::uint8_t slot, std::uint8_t command, FieldList fields) {
  auto type = TRY(protocol.incoming_type(slot, command));
  auto value = TRY(struct_with(protocol, type, std::move(fields)));
  // encode_request takes the command before the slot, the reverse of this function's own
  // parameters.
  return protocol.encode_request(command, slot, type, value);
}

error::Result<BsnValue> full_name_value(const Protocol& protocol, const model::ToonFullName& name) {
  FieldList fields;
  fields.emplace_back("m_region", BsnValue::integer(name.region));
  // The program id has to be a four_cc value, a different kind of BsnValue from the integers
  // around it.
  fields.emplace_back("m_programId", BsnValue::four_cc(name.program_id));
  fields.emplace_back("m_realm", BsnValue::integer(name.realm));
  fields.emplace_back("m_name", BsnValue::string(name.name));
  return struct_with(protocol, protocol.types().toon_full_name, std::move(fields));
}

// The caller passes the handle type because it is looked up per record: toon_selected finds it at
// a member, toon_name_answer inside an optional.
error::Result<BsnValue> handle_value(const Protocol& protocol, std::uint32_t handle_type,
                                     const model::ToonHandle& handle) {
  FieldList fields;
  fields.emplace_back("m_programId", BsnValue::four_cc(handle.program_id));
  fields.emplace_back("m_region", BsnValue::integer(handle.region));
  fields.emplace_back("m_realm", BsnValue::integer(handle.realm));
  fields.emplace_back("m_id", BsnValue::integer(handle.id));
  return struct_with(protocol, handle_type, std::move(fields));
}

error::Result<BsnValue> address_value(const Protocol& protocol, const model::ProfileAddress& address) {
  FieldList fields;
  fields.emplace_back("m_label", BsnValue::integer(address.label));
  fields.emplace_back("m_id", BsnValue::integer(address.id));
  return struct_with(protocol, protocol.types().record_address, std::move(fields));
}

// Works from the outside in to find the types, then from the inside out to build the value: header
// element, its m_data choice, the named arm, then the arm's struct wrapped in the choice and the
// header. In an arm pair, first is the choice index and second is the type. An arm that is not a
// struct fails in struct_with.
error::Result<BsnValue> frame_header(const Protocol& protocol, std::string_view variant, FieldList fields) {
  auto header_type = TRY(type_at(protocol, 1, 13, {"m_headers", "[]"}));
  auto data_type = TRY(protocol.member_type(header_type, "m_data"));
  auto arm = TRY(protocol.choice_variant(data_type, variant));
  auto inner = TRY(struct_with(protocol, arm.second, std::move(fields)));
  FieldList header;
  header.emplace_back("m_data", BsnValue::choice(arm.first, std::move(inner)));
  return struct_with(protocol, header_type, std::move(header));
}

// The headers must already be complete header values, as frame_header returns them; they are sent
// in the given order. An empty list is sent as an empty array.
error::Result<Bytes> message_frame(const Protocol& protocol, error::Int128 frame_type, std::vector<BsnValue> headers,
                                   Bytes payload) {
  FieldList fields;
  fields.emplace_back("m_payload", BsnValue::bytes(std::move(payload)));
  fields.emplace_back("m_frameType", BsnValue::integer(frame_type));
  fields.emplace_back("m_headers", BsnValue::array(std::move(headers)));
  return record(protocol, 1, 13, std::move(fields));
}

error::Result<Bytes> game_site_info(const Protocol& protocol, std::size_t sites) {
  // Looked up even when sites is 0, so a schema without this member fails for every count.
  auto site_type = TRY(type_at(protocol, 1, 14, {"m_siteData", "[]"}));
  auto entries = TRY(zeros(protocol, site_type, sites));
  FieldList fields;
  fields.emplace_back("m_externalIp4Addr", BsnValue::integer(0x7F000001));
  fields.emplace_back("m_siteData", BsnValue::array(std::move(entries)));
  return record(protocol, 1, 14, std::move(fields));
}

error::Result<Bytes> toon_blocks(const Protocol& protocol, std::size_t entries, std::optional<bool> complete) {
  auto handle_type = TRY(type_at(protocol, 3, 33, {"m_blocks", "[]"}));
  auto blocks = TRY(zeros(protocol, handle_type, entries));
  FieldList fields;
  fields.emplace_back("m_blocks", BsnValue::array(std::move(blocks)));
  // Three cases differ on the wire: true, false, and no flag at all when complete is empty.
  fields.emplace_back("m_complete", complete ? BsnValue::some(BsnValue::boolean(*complete)) : BsnValue::none());
  return record(protocol, 3, 33, std::move(fields));
}

// The three lists sit inside the success arm, so their types are walked from arm.second and not
// from the record. Their entries are zero values, which makes the counts and the complete flag the
// only content a caller controls.
error::Result<Bytes> current_season(const Protocol& protocol, bool complete, std::size_t matchmakers,
                                    std::size_t leagues, std::size_t configurations) {
  auto response_type = TRY(type_at(protocol, 10, 27, {"m_response"}));
  auto arm = TRY(protocol.choice_variant(response_type, "success"));
  auto matchmaker_type = TRY(walk(protocol, arm.second, {"m_matchmakers", "[]"}));
  auto league_type = TRY(walk(protocol, arm.second, {"m_leagues", "[]"}));
  auto configuration_type = TRY(walk(protocol, arm.second, {"m_leagueConfigs", "[]"}));
  auto matchmaker_values = TRY(zeros(protocol, matchmaker_type, matchmakers));
  auto league_values = TRY(zeros(protocol, league_type, leagues));
  auto configuration_values = TRY(zeros(protocol, configuration_type, configurations));
  FieldList success;
  success.emplace_back("m_complete", BsnValue::boolean(complete));
  success.emplace_back("m_matchmakers", BsnValue::array(std::move(matchmaker_values)));
  success.emplace_back("m_leagues", BsnValue::array(std::move(league_values)));
  success.emplace_back("m_leagueConfigs", BsnValue::array(std::move(configuration_values)));
  auto value = TRY(struct_with(protocol, arm.second, std::move(success)));
  FieldList fields;
  fields.emplace_back("m_response", BsnValue::choice(arm.first, std::move(value)));
  return record(protocol, 10, 27, std::move(fields));
}

// Uses the same m_response choice as current_season with the other arm, so a client tells the two
// apart by the choice index alone.
error::Result<Bytes> current_season_error(const Protocol& protocol, std::uint16_t code) {
  auto response_type = TRY(type_at(protocol, 10, 27, {"m_response"}));
  auto arm = TRY(protocol.choice_variant(response_type, "error"));
  FieldList error_fields;
  error_fields.emplace_back("m_error", BsnValue::integer(code));
  auto value = TRY(struct_with(protocol, arm.second, std::move(error_fields)));
  FieldList fields;
  fields.emplace_back("m_response", BsnValue::choice(arm.first, std::move(value)));
  return record(protocol, 10, 27, std::move(fields));
}

error::Result<Bytes> welcome(const Protocol& protocol, const WelcomeShape& shape) {
  auto achievement_type = TRY(type_at(protocol, 15, 10, {"m_achievementHandles", "[]"}));
  auto mapping_type = TRY(type_at(protocol, 15, 10, {"m_realmMapList", "[]"}));
  // Walks on from the mapping type found just before, as the source list is nested in each
  // mapping.
  auto source_type = TRY(walk(protocol, mapping_type, {"m_fromList", "[]"}));
  auto unlockable_type = TRY(type_at(protocol, 15, 10, {"m_unlockablesFiles", "[]"}));
  auto achievements = TRY(zeros(protocol, achievement_type, shape.achievements));
  auto unlockables = TRY(zeros(protocol, unlockable_type, shape.unlockables));
  std::vector<BsnValue> mappings;
  // One mapping is made per number, with that many sources: {2, 0} gives two mappings, the first
  // with two zero sources and the second with an empty list.
  for (std::size_t sources : shape.mapping_sources) {
    auto from = TRY(zeros(protocol, source_type, sources));
    FieldList mapping;
    mapping.emplace_back("m_fromList", BsnValue::array(std::move(from)));
    auto value = TRY(struct_with(protocol, mapping_type, std::move(mapping)));
    mappings.push_back(std::move(value));
  }
  FieldList fields;
  fields.emplace_back("m_depotRegion", BsnValue::integer(2));
  fields.emplace_back("m_achievementHandles", BsnValue::array(std::move(achievements)));
  fields.emplace_back("m_realmMapList", BsnValue::array(std::move(mappings)));
  fields.emplace_back("m_unlockablesFiles", BsnValue::array(std::move(unlockables)));
  fields.emplace_back("m_depotUrl", BsnValue::string(shape.depot_url));
  fields.emplace_back("m_depotPath", BsnValue::string(shape.depot_path));
  fields.emplace_back("m_currentTime", BsnValue::integer(1700000000));
  return record(protocol, 15, 10, std::move(fields));
}

// The toons keep the order of the input, and an empty input still gives a valid record with an
// empty array. Only name and realm come from the model; the last played value is the same for
// every toon.
error::Result<Bytes> toon_list(const Protocol& protocol, const std::vector<model::ToonDisplay>& displays) {
  auto display_type = TRY(type_at(protocol, 15, 0, {"m_toonDisplays", "[]"}));
  std::vector<BsnValue> values;
  for (const model::ToonDisplay& display : displays) {
    FieldList fields;
    fields.emplace_back("m_name", BsnValue::string(display.name));
    fields.emplace_back("m_lastPlayed", BsnValue::integer(-1));
    fields.emplace_back("m_realm", BsnValue::integer(display.realm));
    auto value = TRY(struct_with(protocol, display_type, std::move(fields)));
    values.push_back(std::move(value));
  }
  FieldList fields;
  fields.emplace_back("m_toonDisplays", BsnValue::array(std::move(values)));
  return record(protocol, 15, 0, std::move(fields));
}

error::Result<Bytes> toon_selected(const Protocol& protocol, const model::ToonSelected& selected) {
  auto handle_type = TRY(type_at(protocol, 15, 6, {"m_toonHandle"}));
  auto handle = TRY(handle_value(protocol, handle_type, selected.handle));
  // The record address is fixed here and cannot be set through ToonSelected, so a test that checks
  // it must expect label 1 and id 42.
  auto address = TRY(address_value(protocol, {1, 42}));
  FieldList fields;
  fields.emplace_back("m_recordAddress", std::move(address));
  fields.emplace_back("m_toonHandle", std::move(handle));
  fields.emplace_back("m_realm", BsnValue::integer(selected.realm));
  fields.emplace_back("m_lastLogon", BsnValue::integer(1700000000));
  fields.emplace_back("m_name", BsnValue::string(selected.name));
  return record(protocol, 15, 6, std::move(fields));
}

// Token, total and offset are copied from the model and not derived from the items. One page can
// thus state a total of 5 while it holds 2 items, and the caller must keep the numbers consistent.
error::Result<Bytes> cache_items(const Protocol& protocol, const model::CacheStreamItems& items) {
  auto item_type = TRY(type_at(protocol, 11, 9, {"m_items", "[]"}));
  std::vector<BsnValue> values;
  for (const model::CacheStreamItem& item : items.items) {
    FieldList fields;
    fields.emplace_back("m_reserved", BsnValue::integer(0x7FFFFF));  // filler the client must skip
    // The handle is copied into a byte vector, since BsnValue::bytes is given owned bytes
    // throughout this code.
    fields.emplace_back("m_contentHandle",
                        BsnValue::bytes(Bytes(item.content_handle.begin(), item.content_handle.end())));
    fields.emplace_back("m_publicationTime", BsnValue::integer(item.publication_time));
    auto value = TRY(struct_with(protocol, item_type, std::move(fields)));
    values.push_back(std::move(value));
  }
  FieldList fields;
  fields.emplace_back("m_items", BsnValue::array(std::move(values)));
  fields.emplace_back("m_token", BsnValue::integer(items.token));
  fields.emplace_back("m_totalItems", BsnValue::integer(items.total_items));
  fields.emplace_back("m_offset", BsnValue::integer(items.offset));
  return record(protocol, 11, 9, std::move(fields));
}

error::Result<Bytes> presence_fields(const Protocol& protocol, const model::PresenceFields& announced) {
  auto entry_type = TRY(type_at(protocol, 4, 1, {"m_fields", "[]"}));
  auto size_type = TRY(protocol.member_type(entry_type, "m_size"));
  // Both size arms are looked up once, before the loop, because they depend on the entry type and
  // not on the field.
  auto fixed = TRY(protocol.choice_variant(size_type, "fixed"));
  auto variable = TRY(protocol.choice_variant(size_type, "variable"));
  std::vector<BsnValue> values;
  for (const model::PresenceField& field : announced.entries) {
    const std::uint8_t bits = field.flags.bits;  // bit 0 = b2, 1 = b3, 2 = b5, 3 = b1
    FieldList fields;
    // The flag bits do not follow the numbers in the field names. Bits of 5, binary 0101, set m_b2
    // and m_b5, while 8 sets only m_b1.
    fields.emplace_back("m_b1", BsnValue::boolean((bits & 8) != 0));
    fields.emplace_back("m_b2", BsnValue::boolean((bits & 1) != 0));
    fields.emplace_back("m_b3", BsnValue::boolean((bits & 2) != 0));
    // Tests whether a size is present, not its value, so a fixed size of 0 still selects the fixed
    // arm. A variable field carries no size here; presence_update sends it in m_variableSizes.
    fields.emplace_back("m_size", field.fixed_size ? BsnValue::choice(fixed.first, BsnValue::integer(*field.fixed_size))
                                                   : BsnValue::choice(variable.first, BsnValue()));
    fields.emplace_back("m_b5", BsnValue::boolean((bits & 4) != 0));
    fields.emplace_back("m_identifier", BsnValue::integer(field.identifier));
    fields.emplace_back("m_handle", BsnValue::integer(field.handle));
    auto value = TRY(struct_with(protocol, entry_type, std::move(fields)));
    values.push_back(std::move(value));
  }
  FieldList fields;
  fields.emplace_back("m_fields", BsnValue::array(std::move(values)));
  return record(protocol, 4, 1, std::move(fields));
}

error::Result<Bytes> presence_update(const Protocol& protocol, const model::PresenceUpdate& update,
                                     std::optional<std::pair<bool, std::uint32_t>> level0) {
  FieldList fields;
  // These are nineteen one bits, where leaving the field out would give its zero value, so a
  // client that reads them into a neighbouring field gets a visibly wrong number.
  fields.emplace_back("m_reserved1", BsnValue::integer(0x7FFFF));  // filler the client must skip
  // The wire flag is the inverse of the model's: online true is sent as offline false.
  fields.emplace_back("m_offline", BsnValue::boolean(!update.online));
  fields.emplace_back("m_localPresenceId", BsnValue::integer(update.local_presence_id));
  fields.emplace_back("m_masterPresenceId", BsnValue::integer(update.master_presence_id));
  // The data bytes, handles and sizes are passed on as they are, without checking that they agree.
  // In the default world, 8 bytes serve a fixed field of 4 and a variable one listed with size 4.
  fields.emplace_back("m_fieldData", BsnValue::bytes(update.field_data));
  fields.emplace_back("m_clearedHandles", integers(update.cleared_handles));
  fields.emplace_back("m_handles", integers(update.handles));
  fields.emplace_back("m_variableSizes", integers(update.variable_sizes));
  // Without level0 the member is not supplied, and the zero value of an optional is none.
  if (level0) {
    auto pair_type = TRY(type_at(protocol, 4, 0, {"m_level0"}));
    // The alias is resolved before the shape is read, so that target names the type inside the
    // optional. For an alias, target would be the aliased type itself.
    auto target = TRY(protocol.resolve_alias(pair_type));
    auto shape = TRY(protocol.metadata().shape(target));
    FieldList pair;
    pair.emplace_back("m_flag", BsnValue::boolean(level0->first));
    pair.emplace_back("m_value", BsnValue::integer(level0->second));
    auto value = TRY(struct_with(protocol, *shape.target, std::move(pair)));
    fields.emplace_back("m_level0", BsnValue::some(std::move(value)));
  }
  return record(protocol, 4, 0, std::move(fields));
}

error::Result<Bytes> profile_read_answer(const Protocol& protocol, std::uint32_t request_id,
                                         const model::ProfileReadResult& result) {
  const std::uint32_t data_type = protocol.types().profile_data_response;
  BsnValue chosen;
  // The position of the alternative in the ProfileReadResult variant serves as the choice index,
  // so the variant must list its alternatives in the order of the schema's indices. Reordering it
  // would send a value under the wrong arm. The start arm below is looked up only for its struct
  // type.
  error::Int128 index = static_cast<error::Int128>(result.index());
  if (const auto* start = std::get_if<model::ProfileReadStart>(&result)) {
    auto arm = TRY(protocol.choice_variant(data_type, "start"));
    FieldList fields;
    fields.emplace_back("m_numPackets", BsnValue::integer(start->packet_count));
    fields.emplace_back("m_type", BsnValue::integer(start->record_type));
    auto value = TRY(struct_with(protocol, arm.second, std::move(fields)));
    chosen = std::move(value);
  } else if (const auto* block = std::get_if<model::ProfileReadBlock>(&result)) {
    chosen = BsnValue::bytes(block->data);
  } else if (const auto* failure = std::get_if<model::ProfileReadFailure>(&result)) {
    chosen = BsnValue::integer(failure->code);
  }
  FieldList fields;
  fields.emplace_back("m_result", BsnValue::choice(index, std::move(chosen)));
  fields.emplace_back("m_requestId", BsnValue::integer(request_id));
  return record(protocol, 14, 0, std::move(fields));
}

error::Result<Bytes> address_query_answer(const Protocol& protocol, const model::ProfileAddressQueryResponse& answer) {
  auto result_type = TRY(type_at(protocol, 14, 1, {"m_result"}));
  BsnValue result;
  // An error takes precedence: when both error and address are set, only the error is sent. When
  // neither is set, the answer is a success with a default address.
  if (answer.error) {
    auto arm = TRY(protocol.choice_variant(result_type, "failure"));
    FieldList fields;
    fields.emplace_back("m_error", BsnValue::integer(*answer.error));
    auto value = TRY(struct_with(protocol, arm.second, std::move(fields)));
    result = BsnValue::choice(arm.first, std::move(value));
  } else {
    auto arm = TRY(protocol.choice_variant(result_type, "success"));
    auto address = TRY(address_value(protocol, answer.address.value_or(model::ProfileAddress{})));
    FieldList fields;
    fields.emplace_back("m_address", std::move(address));
    auto value = TRY(struct_with(protocol, arm.second, std::move(fields)));
    result = BsnValue::choice(arm.first, std::move(value));
  }
  FieldList fields;
  fields.emplace_back("m_requestId", BsnValue::integer(answer.request_id));
  fields.emplace_back("m_result", std::move(result));
  return record(protocol, 14, 1, std::move(fields));
}

error::Result<Bytes> toon_name_answer(const Protocol& protocol, const model::ToonNameResolved& answer) {
  auto name = TRY(full_name_value(protocol, answer.name));
  FieldList fields;
  fields.emplace_back("m_name", std::move(name));
  fields.emplace_back("m_result", BsnValue::integer(answer.result));
  // The handle depends only on its own presence and not on the result code, so a test can combine
  // the two freely. Without one, the record carries none.
  if (answer.handle) {
    auto optional_type = TRY(type_at(protocol, 14, 3, {"m_handle"}));
    auto target = TRY(protocol.resolve_alias(optional_type));
    auto shape = TRY(protocol.metadata().shape(target));
    // Here target is the handle type inside the optional, reached in the same way as the level0
    // pair of presence_update.
    auto handle = TRY(handle_value(protocol, *shape.target, *answer.handle));
    fields.emplace_back("m_handle", BsnValue::some(std::move(handle)));
  }
  return record(protocol, 14, 3, std::move(fields));
}

// Takes no content from the caller, so each call with the same protocol encodes the same values:
// type 3, a one-byte path, and an address with label 7 and id 77. Tests that compare these have to
// change along with them.
error::Result<Bytes> settings_available(const Protocol& protocol) {
  auto address = TRY(address_value(protocol, {7, 77}));
  FieldList fields;
  fields.emplace_back("m_type", BsnValue::integer(3));
  fields.emplace_back("m_path", BsnValue::bytes({0x14}));
  fields.emplace_back("m_address", std::move(address));
  return record(protocol, 14, 4, std::move(fields));
}

}  // namespace peers::records
