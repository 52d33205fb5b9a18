// The profile service's answers: a profile read, a profile address query, a
// toon-name resolution and the settings-available notice. Each body is
// decoded by the schema first; the members kept are then picked out by name.

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/decode/field_errors.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/profile_values.hpp"
#include "native/decode/route_decoders.hpp"

namespace native::decode {

namespace {

using error::Int128;
using model::IncomingKind;

error::Error protocol_error(std::string text) { return error::Error::native_protocol(std::move(text)); }

// The first field of that name, or null.
const bsn::BsnValue* member(const bsn::BsnStruct& s, std::string_view name) {
  const bsn::BsnField* field = s.get(name);
  return field != nullptr ? &field->value : nullptr;
}

// An integer within 0..max, else `outside`.
error::Result<Int128> bounded(const bsn::BsnValue& value, std::string_view label, Int128 max,
                              std::string_view outside) {
  // value_integer takes its argument by value, so this works on a copy and the caller's value
  // stays intact.
  auto integer = TRY(value_integer(value, label));
  // `max` itself is allowed. Callers cast the result down without another test, so they must pass
  // a limit that fits their target type.
  if (integer < 0 || integer > max) return error::fail(protocol_error(std::string(outside)));
  return integer;
}

// Shared by full names and toon handles, and limited to 8 bits. The friend identity reader takes
// its region as 32 bits instead, so the two are not interchangeable.
error::Result<std::uint8_t> toon_region(const bsn::BsnValue& value) {
  auto region = TRY(bounded(value, "toon region", 255, "toon region is outside u8"));
  return static_cast<std::uint8_t>(region);
}

// Takes the whole answer, not the name: the answer's "m_name" is a struct, possibly inside
// optionals, and that struct has an "m_name" of its own that holds the text. Members are found by
// name, so their order in the struct is irrelevant; the order of the checks only decides which
// error is reported when several are missing.
error::Result<model::ToonFullName> full_name_of(const bsn::BsnStruct& answer) {
  const bsn::BsnValue* name_value = member(answer, "m_name");
  if (name_value == nullptr) return error::fail(protocol_error("toon-name response omits its name"));
  const bsn::BsnValue* inner = present_value(*name_value);
  if (inner == nullptr) return error::fail(protocol_error("toon full name is absent"));
  const auto* s = inner->as_struct();
  if (s == nullptr) return error::fail(protocol_error("toon full name is not a struct"));

  model::ToonFullName name;
  const bsn::BsnValue* region = member(*s, "m_region");
  if (region == nullptr) return error::fail(protocol_error("toon full name omits its region"));
  auto region_number = TRY(toon_region(*region));
  name.region = region_number;

  const bsn::BsnValue* program = member(*s, "m_programId");
  if (program == nullptr) return error::fail(field_error(field_text::kToonFullNameOmitsProgram));
  // The program may come as a four-character code or as an integer; value_u32 accepts both.
  auto program_number = TRY(value_u32(*program, "toon program"));
  name.program_id = program_number;

  const bsn::BsnValue* realm = member(*s, "m_realm");
  if (realm == nullptr) return error::fail(field_error(field_text::kToonFullNameOmitsRealm));
  auto realm_number = TRY(value_u32(*realm, "toon realm"));
  name.realm = realm_number;

  const bsn::BsnValue* text = member(*s, "m_name");
  const bsn::BsnValue* text_inner = text != nullptr ? present_value(*text) : nullptr;
  // A missing field, an empty optional and a value that is not text all end in the same error.
  if (text_inner == nullptr || text_inner->as_string() == nullptr) {
    return error::fail(field_error(field_text::kToonFullNameOmitsName));
  }
  name.name = *text_inner->as_string();
  return name;
}

}  // namespace

// Friend containers and the address query both end up here, so the "friend profile" wording of
// these errors can also appear for a query. An empty optional around the address is an error; an
// empty result comes only from an address that is present and zero.
error::Result<std::optional<model::ProfileAddress>> profile_address_from_value(const bsn::BsnValue& value) {
  const bsn::BsnValue* inner = present_value(value);
  if (inner == nullptr) return error::fail(protocol_error("friend profile address is absent"));
  const auto* s = inner->as_struct();
  if (s == nullptr) return error::fail(protocol_error("friend profile address is not a struct"));
  const bsn::BsnValue* label = member(*s, "m_label");
  if (label == nullptr) return error::fail(protocol_error("friend profile address omitted its label"));
  const bsn::BsnValue* id = member(*s, "m_id");
  if (id == nullptr) return error::fail(protocol_error("friend profile address omitted its id"));
  auto label_number = TRY(value_u32(*label, "friend profile label"));
  auto id_number =
      TRY(bounded(*id, "friend profile id", static_cast<Int128>(UINT64_MAX), "friend profile id is outside u64"));
  // Both parts must be zero to count as no address: label 3 with id 0 is kept. The two are tested
  // only after both have passed their range checks.
  if (label_number == 0 && id_number == 0) return std::optional<model::ProfileAddress>{};
  return model::ProfileAddress{label_number, static_cast<std::uint64_t>(id_number)};
}

error::Result<std::optional<model::ToonHandle>> read_toon_handle(const bsn::BsnValue& value) {
  const bsn::BsnValue* inner = present_value(value);
  // An empty optional is a valid answer here and gives no handle, unlike in
  // profile_address_from_value. Once a struct is present, all four of its members are required.
  if (inner == nullptr) return std::optional<model::ToonHandle>{};
  const auto* s = inner->as_struct();
  if (s == nullptr) return error::fail(protocol_error("toon handle is not a struct"));
  model::ToonHandle handle;
  const bsn::BsnValue* region = member(*s, "m_region");
  if (region == nullptr) return error::fail(protocol_error("toon handle omits its region"));
  auto region_number = TRY(toon_region(*region));
  handle.region = region_number;
  const bsn::BsnValue* program = member(*s, "m_programId");
  if (program == nullptr) return error::fail(field_error(field_text::kToonHandleOmitsProgram));
  auto program_number = TRY(value_u32(*program, "toon program"));
  handle.program_id = program_number;
  const bsn::BsnValue* realm = member(*s, "m_realm");
  if (realm == nullptr) return error::fail(field_error(field_text::kToonHandleOmitsRealm));
  auto realm_number = TRY(value_u32(*realm, "toon realm"));
  handle.realm = realm_number;
  const bsn::BsnValue* id = member(*s, "m_id");
  if (id == nullptr) return error::fail(field_error(field_text::kToonHandleOmitsId));
  auto id_number = TRY(value_toon_id(*id));
  handle.id = id_number;
  return handle;
}

// Works on values that are already decoded and so touches no cursor. The token is checked first:
// if both token and result are bad, the token's error is the one returned.
error::Result<model::ProfileReadResponse> profile_read_from_values(const bsn::BsnValue& result,
                                                                   const bsn::BsnValue& token) {
  model::ProfileReadResponse response;
  auto request_id =
      TRY(bounded(token, "profile read request id", 0xFFFFFFFFLL, "profile read request id is outside u32"));
  response.request_id = static_cast<std::uint32_t>(request_id);

  const auto* choice = result.as_choice();
  if (choice == nullptr) return error::fail(protocol_error("profile read result is not a choice"));
  const bsn::BsnValue& chosen = choice->value();
  // The index is tested before it is cast to int, since a wide one such as 2^32 could narrow to 0
  // and pass for a start. Anything outside 0..3 becomes -1 and lands in the default case.
  switch (static_cast<int>(choice->index() >= 0 && choice->index() <= 3 ? choice->index() : -1)) {
    case 0: {
      const auto* start = chosen.as_struct();
      if (start == nullptr) return error::fail(protocol_error("profile read start is not a struct"));
      const bsn::BsnValue* packets = member(*start, "m_numPackets");
      if (packets == nullptr) return error::fail(field_error(field_text::kProfileReadStartOmitsPacketCount));
      auto packet_count = TRY(
          bounded(*packets, "profile read packet count", 0xFFFFFFFFLL, field_text::kProfileReadPacketCountOutsideU32));
      const bsn::BsnValue* type = member(*start, "m_type");
      if (type == nullptr) return error::fail(field_error(field_text::kProfileReadStartOmitsRecordType));
      // Kept as the full-width integer, without a range check, unlike the packet count.
      auto record_type = TRY(value_integer(*type, "profile read record type"));
      response.result = model::ProfileReadStart{static_cast<std::uint32_t>(packet_count), record_type};
      break;
    }
    case 1: {
      // `chosen` is const, so value_bytes gets a copy and takes the bytes out of that copy;
      // `result` is left unchanged.
      auto data = TRY(value_bytes(chosen, "profile read block"));
      response.result = model::ProfileReadBlock{std::move(data)};
      break;
    }
    case 2: {
      auto code = TRY(bounded(chosen, "profile read failure", 65535, field_text::kProfileReadFailureOutsideU16));
      response.result = model::ProfileReadFailure{static_cast<std::uint16_t>(code)};
      break;
    }
    // This choice is recorded by its type alone; whatever value came with it is not looked at.
    case 3: response.result = model::ProfileReadCache{}; break;
    default: return error::fail(protocol_error("profile read result has an unknown choice"));
  }
  return response;
}

RouteResult route_profile_read(const RouteInput& input) {
  const auto& types = input.protocol.types();
  const auto& metadata = input.protocol.metadata();
  // The response and the token lie back to back, in this order. Both are decoded before either is
  // interpreted, so a codec error in the token comes ahead of any complaint about the result.
  auto result = TRY(bsn::BsnCodec::decode_from(metadata, input.reader, types.profile_data_response));
  auto token = TRY(bsn::BsnCodec::decode_from(metadata, input.reader, types.token));
  auto response = TRY(profile_read_from_values(result, token));
  return model::make_incoming<IncomingKind::ProfileRead>(std::move(response));
}

// The request id is required whatever the outcome; the choice index then decides whether an
// address (0) or an error number (1) is filled in. An error on the way drops the partly filled
// response, request id included.
error::Result<model::ProfileAddressQueryResponse> address_query_from_value(const bsn::BsnValue& value) {
  const auto* answer = value.as_struct();
  if (answer == nullptr) return error::fail(protocol_error("profile address query response is not a struct"));

  model::ProfileAddressQueryResponse response;
  const bsn::BsnValue* request_id = member(*answer, "m_requestId");
  if (request_id == nullptr) return error::fail(protocol_error("profile address query omitted its request id"));
  auto request_number = TRY(value_u32(*request_id, "profile address query request id"));
  response.request_id = request_number;

  const bsn::BsnValue* result = member(*answer, "m_result");
  if (result == nullptr) return error::fail(protocol_error("profile address query omitted its result"));
  // Optionals may sit around the result and again around the chosen value. They are unwrapped in
  // separate steps so that the error tells which of them was empty.
  const bsn::BsnValue* result_inner = present_value(*result);
  if (result_inner == nullptr) return error::fail(field_error(field_text::kAddressQueryResultAbsent));
  const auto* choice = result_inner->as_choice();
  if (choice == nullptr) return error::fail(protocol_error("profile address query result is not a choice"));

  if (choice->index() == 0) {
    const bsn::BsnValue* success = present_value(choice->value());
    if (success == nullptr) return error::fail(field_error(field_text::kAddressQuerySuccessAbsent));
    const auto* s = success->as_struct();
    if (s == nullptr) return error::fail(protocol_error("profile address query success result is not a struct"));
    const bsn::BsnValue* address = member(*s, "m_address");
    if (address == nullptr) return error::fail(field_error(field_text::kAddressQueryOmitsAddress));
    // A zero label with a zero id is a success without an address, so an empty `address` does not
    // by itself mean that the query failed.
    auto read = TRY(profile_address_from_value(*address));
    response.address = read;
  } else if (choice->index() == 1) {
    const bsn::BsnValue* failure = present_value(choice->value());
    if (failure == nullptr) return error::fail(field_error(field_text::kAddressQueryFailureAbsent));
    const auto* s = failure->as_struct();
    if (s == nullptr) return error::fail(protocol_error("profile address query failure result is not a struct"));
    const bsn::BsnValue* code = member(*s, "m_error");
    if (code == nullptr) return error::fail(field_error(field_text::kAddressQueryOmitsError));
    auto number = TRY(value_u32(*code, "profile address query error"));
    response.error = number;
  } else {
    // The index is printed through int128_to_string, so even a very large one appears in full.
    return error::fail(protocol_error(
        fmt::format("profile address query returned unknown result {}", error::int128_to_string(choice->index()))));
  }
  return response;
}

RouteResult route_profile_address_query(const RouteInput& input) {
  // The whole answer is one value of the route's own type, unlike the profile read, which decodes
  // two values in turn.
  auto value = TRY(bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, input.type_id));
  auto response = TRY(address_query_from_value(value));
  return model::make_incoming<IncomingKind::ProfileAddressQuery>(std::move(response));
}

// The result code does not relax the other checks: name, result and handle field are required
// whatever the code says. For example, an answer with a non-zero code but no name still fails.
error::Result<model::ToonNameResolved> toon_name_from_value(const bsn::BsnValue& value) {
  const auto* answer = value.as_struct();
  if (answer == nullptr) return error::fail(protocol_error("toon-name response is not a struct"));

  model::ToonNameResolved resolved;
  auto name = TRY(full_name_of(*answer));
  resolved.name = std::move(name);

  const bsn::BsnValue* result = member(*answer, "m_result");
  if (result == nullptr) return error::fail(protocol_error("toon-name response omits its result"));
  // Limited to 0..65535, so the cast below loses nothing.
  auto code = TRY(bounded(*result, "toon-name result", 65535, field_text::kToonNameResultOutsideU16));
  resolved.result = static_cast<std::uint16_t>(code);

  const bsn::BsnValue* handle = member(*answer, "m_handle");
  // The field itself must exist, but its value may be an empty optional; read_toon_handle then
  // gives no handle and the answer is still accepted.
  if (handle == nullptr) return error::fail(field_error(field_text::kToonNameOmitsHandleField));
  auto read = TRY(read_toon_handle(*handle));
  resolved.handle = read;
  return resolved;
}

RouteResult route_toon_name_resolved(const RouteInput& input) {
  auto value = TRY(bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, input.type_id));
  auto resolved = TRY(toon_name_from_value(value));
  return model::make_incoming<IncomingKind::ToonNameResolved>(std::move(resolved));
}

RouteResult route_settings_available(const RouteInput& input) {
  // The members are decoded in wire order and their values dropped; this consumes the body and
  // still reports malformed content. Each look-up failure surfaces at its own turn, after the
  // members before it have been read.
  for (const Lookup& member : input.protocol.routes().settings_available) {
    auto type = TRY(member);
    TRY(bsn::BsnCodec::decode_from(input.protocol.metadata(), input.reader, type));
  }
  // Nothing from the body goes into the summary, so each notice that decodes gives the same
  // record.
  return model::make_incoming<IncomingKind::StartupSummary>(model::StartupSummary{"profile-settings", 1, {}});
}

}  // namespace native::decode
