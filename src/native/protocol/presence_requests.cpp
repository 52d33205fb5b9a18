// The presence service's requests: the statistics subscription and the
// temporary presence of toons the session does not know yet.

#include "error/try.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

using bsn::BsnValue;
using Record = std::vector<std::uint8_t>;

}  // namespace

// The same request turns the statistics on and off; the flag is the one field set.
error::Result<Record> Zo2NativeProtocol::presence_statistics_subscribe(bool on) const {
  FieldList fields;
  fields.emplace_back("m_on", BsnValue::boolean(on));
  auto value = TRY(struct_value(types_.statistics_subscribe, std::move(fields)));
  return encode_request(stream::routes::kStatisticsSubscribe, types_.statistics_subscribe, value);
}

// Builds one m_toonList element per handle in the caller's order. An error in one element fails
// the whole request, so a shortened list is not sent.
error::Result<Record> Zo2NativeProtocol::temporary_presence(std::span<const model::ToonHandle> handles) const {
  // Checked before any schema look-up: 0 or 11 handles fail here, 1 and 10 pass. A caller with
  // more handles has to split them into several requests.
  if (handles.empty() || handles.size() > 10) {
    return error::fail(error::Error::native_protocol("temporary presence requires between one and ten toon handles"));
  }
  const std::uint32_t request = types_.temporary_presence_request;
  // TemporaryPresence is a member without fields of its own here, but it is still looked up by
  // name and given an empty struct, because struct_value() adds no member that the list leaves
  // out.
  auto marker_type = TRY(member_type(request, "TemporaryPresence"));
  auto marker = TRY(struct_value(marker_type, {}));
  auto list_type = TRY(member_type(request, "m_toonList"));
  auto element_type = TRY(array_element(list_type));

  std::vector<BsnValue> toons;
  for (const model::ToonHandle& handle : handles) {
    FieldList fields;
    fields.emplace_back("m_region", BsnValue::integer(handle.region));
    fields.emplace_back("m_programId", BsnValue::four_cc(handle.program_id));
    fields.emplace_back("m_realm", BsnValue::integer(handle.realm));
    fields.emplace_back("m_id", BsnValue::integer(handle.id));
    auto toon = TRY(struct_value(element_type, std::move(fields)));
    toons.push_back(std::move(toon));
  }
  FieldList fields;
  // The marker comes before the list; struct_value() keeps the order in which the fields are
  // added.
  fields.emplace_back("TemporaryPresence", std::move(marker));
  fields.emplace_back("m_toonList", BsnValue::array(std::move(toons)));
  auto value = TRY(struct_value(request, std::move(fields)));
  return encode_request(stream::routes::kTemporaryPresence, request, value);
}

}  // namespace native::protocol
