// The friends service's one request (slot 3): the characters of a friend
// account.

#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

error::Result<std::vector<std::uint8_t>> Zo2NativeProtocol::friend_toons(std::uint32_t account_id) const {
  const std::uint32_t request = types_.toons_of_friends_request;
  auto packet_type = member_type(request, "ToonsOfFriendPacket");
  if (!packet_type) return error::fail(std::move(packet_type.error()));
  auto packet = struct_value(*packet_type, {});
  if (!packet) return error::fail(std::move(packet.error()));
  FieldList fields;
  fields.emplace_back("ToonsOfFriendPacket", std::move(*packet));
  fields.emplace_back("m_accountId", bsn::BsnValue::integer(account_id));
  auto value = struct_value(request, std::move(fields));
  if (!value) return error::fail(std::move(value.error()));
  return encode_request(6, 3, request, *value);
}

}  // namespace native::protocol
