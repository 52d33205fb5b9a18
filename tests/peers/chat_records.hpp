#pragma once

// The chat service's incoming records (slot 5) as the fake chat server sends
// them: values of the route's schema type (mirrors of the hand-read bit
// layouts), built from the fields a test states and encoded by the codec.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "native/model/chat_records.hpp"
#include "native/model/identity.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace peers::records {

using Bytes = std::vector<std::uint8_t>;
using Protocol = native::protocol::Zo2NativeProtocol;

// One member status: tags 0 to 7; tag 5 carries a toon name.
struct MemberStatus {
  std::uint8_t tag = 7;
  std::optional<native::model::ToonFullName> name;  // tag 5 only
};

// One change of a membership page. A Status change carries exactly one status.
struct MembershipEntry {
  native::model::MembershipKind kind = native::model::MembershipKind::Join;
  std::uint32_t member_handle = 0;
  std::uint32_t presence_id = 0;  // Join
  std::uint16_t reason = 0;       // Leave
  std::vector<MemberStatus> statuses;
};

// A toon-name status (tag 5).
MemberStatus name_status(native::model::ToonFullName name);

error::Result<Bytes> membership(const Protocol& protocol, std::uint8_t channel_index, bool end_of_initial,
                                const std::vector<MembershipEntry>& changes);
error::Result<Bytes> chat_message(const Protocol& protocol, const native::model::ChatMessage& message);
// Command 30 when `echo`, else 19.
error::Result<Bytes> whisper(const Protocol& protocol, const native::model::ChatWhisper& whisper, bool echo);
error::Result<Bytes> channel_list(const Protocol& protocol, const native::model::ChannelList& list);
// `extra` is the optional 32-bit block after the leading fields.
error::Result<Bytes> conference_descriptions(const Protocol& protocol,
                                             const native::model::ConferenceDescriptions& page,
                                             std::optional<std::uint32_t> extra = std::nullopt);

// The channel a join answer names.
struct ChannelLocator {
  enum class Kind { Private, Other, Public, Club } kind = Kind::Public;
  std::uint16_t number = 0;   // Public
  std::string name;           // Private
  std::uint32_t club_id = 0;  // Club
};
// A channel configuration with that many programs and realms.
struct ChannelConfig {
  std::size_t programs = 0;
  std::size_t realms = 0;
};
struct JoinAnswer {
  bool success = true;
  std::uint32_t member_handle = 0;
  std::uint8_t channel_index = 0;
  std::uint8_t channel_type = 0;  // optional on refusal: see `refusal_type`
  std::optional<ChannelLocator> locator;
  std::optional<ChannelConfig> config;
  std::optional<std::uint32_t> extra;
  std::uint16_t reason = 0;  // refusal
  std::optional<std::uint8_t> refusal_type;
  std::optional<std::uint32_t> token;
};
error::Result<Bytes> chat_join(const Protocol& protocol, const JoinAnswer& answer);

}  // namespace peers::records
