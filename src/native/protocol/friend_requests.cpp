// The friends service's one request (slot 3): the characters of a friend
// account.

#include "error/try.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

error::Result<std::vector<std::uint8_t>> Zo2NativeProtocol::friend_toons(std::uint32_t account_id) const {
  const std::uint32_t request = types_.toons_of_friends_request;
  // The packet's type is found through the request's member of that name, so both come from the
  // same schema. The packet itself carries no member values; the account id sits beside it in the
  // request, not inside it.
  auto packet_type = TRY(member_type(request, "ToonsOfFriendPacket"));
  auto packet = TRY(struct_value(packet_type, {}));
  FieldList fields;
  fields.emplace_back("ToonsOfFriendPacket", std::move(packet));
  fields.emplace_back("m_accountId", bsn::BsnValue::integer(account_id));
  auto value = TRY(struct_value(request, std::move(fields)));
  return encode_request(stream::routes::kFriendToons, request, value);
}

}  // namespace native::protocol
