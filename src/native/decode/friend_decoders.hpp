#pragma once

// The friends service's notifications (slot 3): pages of the friend list, of
// a friend's toons and of blocked accounts, read by hand with a few members
// read by the schema codec. A shortage of bits is the reader's
// Error::IncompleteFrame, unchanged. Network thread only; no state.

#include <cstdint>
#include <optional>
#include <string>

#include "bsn/bits.hpp"
#include "bsn/value.hpp"
#include "error/error.hpp"
#include "native/model/friend_records.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::decode {

// Command 30: up to 64 updates, each an add, a removal or a change.
error::Result<model::FriendsPage> decode_friends(const protocol::Zo2NativeProtocol& protocol, bsn::BitReader& reader);
// Command 6: up to 100 toons of friend accounts.
error::Result<model::FriendToonPage> decode_friend_toons(bsn::BitReader& reader);
// Command 31: up to 64 blocked accounts.
error::Result<model::AccountBlockPage> decode_account_blocks(const protocol::Zo2NativeProtocol& protocol,
                                                             bsn::BitReader& reader);

// A friend known by character: the members "m_programId", "m_region",
// "m_realm" and "m_id", in this order, of the toon handle type that the toon
// selection record (slot 15, command 6) carries as "m_toonHandle".
error::Result<model::FriendCharacter> read_character_identity(const protocol::Zo2NativeProtocol& protocol,
                                                              bsn::BitReader& reader);

// A person's name out of a decoded value: optionals unwrapped, then the
// texts "m_givenName" and "m_surname" of a struct; both give "{given}
// {surname}", one gives itself. Anything else gives no name; never fails.
// Example: {m_givenName: None, m_surname: Some("Kerrigan")} gives "Kerrigan".
std::optional<std::string> full_name_from_value(const bsn::BsnValue& value);

// The element type of an optional member type (aliases resolved): "expected
// an optional native field" when it is not optional, "optional native field
// has no element type" when it has none.
error::Result<std::uint32_t> optional_element_type(const protocol::Zo2NativeProtocol& protocol, std::uint32_t type_id);

}  // namespace native::decode
