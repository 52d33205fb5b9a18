// The periodic requests that keep a chat session's connection alive: the
// keep-alive ping and the transport maintenance frames.

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/protocol/four_cc.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

using bsn::BsnValue;
using Record = std::vector<std::uint8_t>;

// The second maintenance frame's fixed payload.
constexpr std::uint8_t kMaintenancePayload[] = {0x03, 0x00, 0x80, 0x05, 0x7E, 0x40, 0x02, 0x02, 0x0A, 0x03, 0x01};

constexpr std::int64_t kFrameType = 129;

}  // namespace

// Sends the caller's time as it is; no clock is read here.
error::Result<Record> Zo2NativeProtocol::ping(std::int64_t time_us) const {
  FieldList fields;
  fields.emplace_back("m_timeData", BsnValue::integer(time_us));
  auto value = TRY(struct_value(types_.ping, std::move(fields)));
  return encode_request(stream::routes::kPing, types_.ping, value);
}

// Builds four headers around the payload and writes the frame by hand. Types are looked up from
// the frame inwards, then each header is built outwards: variant struct, choice, header struct,
// array.
error::Result<Record> Zo2NativeProtocol::message_frame(std::uint8_t kind, std::uint32_t id,
                                                       std::vector<std::uint8_t> payload) const {
  const std::uint32_t frame = types_.message_frame;
  auto headers_type = TRY(member_type(frame, "m_headers"));
  auto header_type = TRY(array_element(headers_type));
  auto data_type = TRY(member_type(header_type, "m_data"));

  // The position in this list ties three arrays together: variants[i], parts[i] and values[i]
  // belong to the same name. Reordering it means reordering the parts below as well, or fields
  // would be looked up in the wrong variant's struct.
  constexpr const char* kVariants[] = {"route", "correlation", "content", "stream"};
  std::pair<Int128, std::uint32_t> variants[4];
  for (int i = 0; i < 4; ++i) {
    auto variant = TRY(choice_variant(data_type, kVariants[i]));
    variants[i] = variant;
  }

  FieldList parts[4];
  parts[0].emplace_back("m_name", BsnValue::four_cc(four_cc("TrnC")));
  parts[0].emplace_back("m_hash", BsnValue::integer(0));
  parts[0].emplace_back("m_command", BsnValue::integer(kind));
  // An absent optional is passed explicitly, so the field is present in the struct and
  // struct_value() does not wrap it again.
  parts[0].emplace_back("m_node", BsnValue::none());
  parts[1].emplace_back("m_id", BsnValue::integer(id));
  parts[1].emplace_back("m_reply", BsnValue::boolean(false));
  // The size must be read here, before the payload is moved into its own value further down; a
  // moved-from vector would no longer give a reliable size.
  parts[2].emplace_back("m_size", BsnValue::integer(static_cast<Int128>(payload.size())));
  parts[2].emplace_back("m_encoding", BsnValue::integer(1));
  parts[3].emplace_back("m_sequenceId", BsnValue::integer(1));
  parts[3].emplace_back("m_more", BsnValue::boolean(false));
  BsnValue values[4];
  for (int i = 0; i < 4; ++i) {
    auto value = TRY(struct_value(variants[i].second, std::move(parts[i])));
    values[i] = std::move(value);
  }
  std::vector<BsnValue> headers;
  for (int i = 0; i < 4; ++i) {
    FieldList header;
    // The choice takes the variant's index from the schema, not the loop counter, as the two need
    // not be equal.
    header.emplace_back("m_data", BsnValue::choice(variants[i].first, std::move(values[i])));
    auto value = TRY(struct_value(header_type, std::move(header)));
    headers.push_back(std::move(value));
  }

  auto payload_type = TRY(member_type(frame, "m_payload"));
  auto frame_type_type = TRY(member_type(frame, "m_frameType"));

  // Only the route header is written at this point; encode_request() is not used because it
  // encodes one value of one type, and this body is three values in a row.
  auto writer = TRY(write_route_header(stream::routes::kMessageFrame));
  // The three members one after another, without a struct around them.
  const std::pair<std::uint32_t, BsnValue> members[] = {
      {payload_type, BsnValue::bytes(std::move(payload))},
      {frame_type_type, BsnValue::integer(kFrameType)},
      {headers_type, BsnValue::array(std::move(headers))},
  };
  // Each value starts at the bit where the one before it ended, and the payload goes first, ahead
  // of the headers that describe it. The record is aligned once, after the last value.
  for (const auto& [type, value] : members) {
    TRY(bsn::BsnCodec::encode_into(metadata_, writer, type, value));
  }
  writer.align();
  return std::move(writer).take_bytes();
}

// Returns both frames in sending order, or an error if either fails. The first takes the counter
// as its id and the second the number before it: a counter of 8 gives ids 8 and 7. The subtraction
// is unsigned, so a counter of 0 gives 4294967295 for the second.
error::Result<std::pair<Record, Record>> Zo2NativeProtocol::transport_control_maintenance(std::uint32_t counter) const {
  auto first = TRY(message_frame(3, counter, std::vector<std::uint8_t>(4, 0)));
  auto second = TRY(message_frame(
      2, counter - 1, std::vector<std::uint8_t>(std::begin(kMaintenancePayload), std::end(kMaintenancePayload))));
  return std::pair{std::move(first), std::move(second)};
}

}  // namespace native::protocol
