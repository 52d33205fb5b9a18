/*
 * Maps the authentication messages to and from their numbered wire fields. Outgoing messages go
 * through one field list per type, shared by the sizing and the writing pass, so the computed size
 * and the written bytes follow the same list. Incoming messages are read field by field: the
 * number selects the member to fill, and unknown numbers are skipped. The field numbers are the
 * contract with the server, while the member names are local.
 */
#include "bgs/protocol/authentication.hpp"

#include "wire/fields.hpp"

namespace bgs::protocol::authentication::v1 {

using error::Result;
using wire::FieldReader;

namespace {

// Only fields that are present are written, in ascending number order. A new field belongs here
// once and then reaches both sinks.
template <class Sink>
void fields(Sink& out, const LogonRequest& m) {
  if (m.program) out.string(1, *m.program);
  if (m.platform) out.string(2, *m.platform);
  if (m.locale) out.string(3, *m.locale);
  if (m.text_4) out.string(4, *m.text_4);
  if (m.version) out.string(5, *m.version);
  // A signed 32-bit field is sign-extended to 64 bits on the wire.
  if (m.application_version) out.int64(6, *m.application_version);
  wire::optional_bool(out, 7, m.flag_7);
  wire::optional_bool(out, 10, m.flag_10);
  // Presence decides, not length: an empty buffer that is present is still written, as 62 00.
  if (m.cached_web_credentials) out.bytes(12, *m.cached_web_credentials);
  if (m.text_14) out.string(14, *m.text_14);
  if (m.text_15) out.string(15, *m.text_15);
}

template <class Sink>
void fields(Sink& out, const VerifyWebCredentialsRequest& m) {
  // The ticket is not optional, so there is no presence test and the field is passed to the sink
  // even when empty.
  out.bytes(1, m.ticket);
}

template <class Sink>
void fields(Sink& out, const GenerateWebCredentialsRequest& m) {
  // Here program is a number in a fixed four-byte field, unlike in LogonRequest, where it is text.
  // Writing it as a varint would change the wire type.
  out.fixed32(1, m.program);
}

}  // namespace

// These plain overloads are the way in from outside, as the templates above are local to this
// file. Each message needs the pair: encode_frame, for one, calls encode_fields with a Sizer and
// then with a Writer.
void encode_fields(wire::Sizer& out, const LogonRequest& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const LogonRequest& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const VerifyWebCredentialsRequest& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const VerifyWebCredentialsRequest& m) { fields(out, m); }
void encode_fields(wire::Sizer& out, const GenerateWebCredentialsRequest& m) { fields(out, m); }
void encode_fields(wire::Writer& out, const GenerateWebCredentialsRequest& m) { fields(out, m); }

// The lambda handles one field per call and its result is passed on, so a failing field ends the
// message with that error. Nothing here resets m first: a member whose field does not arrive keeps
// the value it had.
Result<void> merge_from(wire::Reader& in, ChallengeExternalRequest& m) {
  return wire::read_fields(in, "ChallengeExternalRequest", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.string("request_token", m.request_token);
      case 2: return f.string("payload_type", m.payload_type);
      case 3: return f.bytes("payload", m.payload);
      // Skipping still has to consume the field's contents, or the reader would take them for the
      // next tag.
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, ChallengeExternalResult& m) {
  return wire::read_fields(in, "ChallengeExternalResult", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.string("request_token", m.request_token);
      case 2: return f.boolean("passed", m.passed);
      default: return f.skip();
    }
  });
}

// LogonSession::try_from consumes this message. It tests error_code before session_key, so a
// result that carries only field 1 is enough to report a rejection.
Result<void> merge_from(wire::Reader& in, LogonResult& m) {
  return wire::read_fields(in, "LogonResult", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.uint32("error_code", m.error_code);
      case 2: return f.message("account_id", m.account_id);
      // Fields 3 and 5 may occur several times and collect into vectors. The order of field 3
      // matters, because build_front_request picks the first game account.
      case 3: return f.repeated_message("game_account_id", m.game_account_id);
      case 4: return f.string("email", m.email);
      case 5: return f.repeated_uint32("available_region", m.available_region);
      case 6: return f.uint32("connected_region", m.connected_region);
      case 7: return f.string("battle_tag", m.battle_tag);
      case 8: return f.string("geoip_country", m.geoip_country);
      case 9: return f.bytes("session_key", m.session_key);
      case 10: return f.boolean("restricted_mode", m.restricted_mode);
      case 11: return f.string("client_id", m.client_id);
      default: return f.skip();
    }
  });
}

// Only the error code is kept from this message; whatever else it carries is skipped.
Result<void> merge_from(wire::Reader& in, LogonUpdateRequest& m) {
  return wire::read_fields(in, "LogonUpdateRequest", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.uint32("error_code", m.error_code);
      default: return f.skip();
    }
  });
}

Result<void> merge_from(wire::Reader& in, GameAccountSelectedRequest& m) {
  return wire::read_fields(in, "GameAccountSelectedRequest", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.uint32("result", m.result);
      case 2: return f.message("game_account_id", m.game_account_id);
      default: return f.skip();
    }
  });
}

// The bytes read here have the same form as the credentials that default_logon_request accepts for
// field 12: raw bytes, not text.
Result<void> merge_from(wire::Reader& in, GenerateWebCredentialsResponse& m) {
  return wire::read_fields(in, "GenerateWebCredentialsResponse", [&](FieldReader& f) -> Result<void> {
    switch (f.number()) {
      case 1: return f.bytes("web_credentials", m.web_credentials);
      default: return f.skip();
    }
  });
}

}  // namespace bgs::protocol::authentication::v1
