#pragma once

// The chat service's incoming records (slot 5): membership pages, channel
// messages, whispers and their echoes, join answers, the channel list and
// the conference descriptions. Each decoder reads one record body from a
// reader standing just behind the route header; most fields are read by
// hand, a few members with the schema codec. A shortage of bits is the
// reader's Error::IncompleteFrame, unchanged, so the record stream can wait
// for the rest and decode again. Failures of their own are
// Error::NativeProtocol. Network thread only; no state.

#include <cstdint>
#include <optional>

#include "bsn/bits.hpp"
#include "error/error.hpp"
#include "native/model/chat_records.hpp"
#include "native/decode/route_schema.hpp"
#include "native/model/identity.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::decode {

// Command 1. The record type's "m_changes" lead to the member status
// choice, which the protocol resolved when it was made.
error::Result<model::ChatMembership> decode_membership(const protocol::Zo2NativeProtocol& protocol,
                                                       bsn::BitReader& reader);
// Command 11: the members "Message" and "m_memberHandle", the body by hand,
// then "m_channelIndex".
error::Result<model::ChatMessage> decode_chat_message(const protocol::Zo2NativeProtocol& protocol,
                                                      bsn::BitReader& reader);
// Commands 19 (received) and 30 (the echo of one sent): the member
// "Whisper" (`marker`, of the route's own type), the peer's toon name, the
// body.
error::Result<model::ChatWhisper> decode_chat_whisper(const protocol::Zo2NativeProtocol& protocol,
                                                      const MemberLookup& marker, bsn::BitReader& reader);
// Command 22.
error::Result<model::ChannelList> decode_channel_list(bsn::BitReader& reader);
// Command 26.
error::Result<model::ConferenceDescriptions> decode_conference_descriptions(bsn::BitReader& reader);
// Command 27: the answer to a join, success or refusal.
error::Result<model::ChatJoin> decode_chat_join(bsn::BitReader& reader);

// Region 8 bits, program 32, realm 32, then the name: a 7-bit length less
// two, the next byte boundary, 2 to 100 bytes of at most 25 characters.
error::Result<model::ToonFullName> read_toon_full_name(bsn::BitReader& reader);
// A join answer's channel locator: the public channel number when it names
// one, else nothing.
error::Result<std::optional<std::uint16_t>> read_channel_locator(bsn::BitReader& reader);
// A join answer's channel configuration, read and dropped (at most 4
// programs and 4 realms).
error::Result<void> skip_channel_config(bsn::BitReader& reader);

}  // namespace native::decode
