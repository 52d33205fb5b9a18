// The chat service's routes (slot 5) and their decoders.

#include <algorithm>

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "error/try.hpp"
#include "native/decode/chat_decoders.hpp"
#include "native/decode/field_errors.hpp"
#include "native/decode/primitives.hpp"
#include "native/decode/route_decoders.hpp"

namespace native::decode {

namespace {

using error::Int128;
using model::IncomingKind;

error::Error protocol_error(std::string text) { return error::Error::native_protocol(std::move(text)); }

error::Error no_variant(Int128 index) {
  return protocol_error(fmt::format("choice has no variant {}", error::int128_to_string(index)));
}

error::Result<std::optional<model::ToonFullName>> member_status(const protocol::Zo2NativeProtocol& protocol,
                                                                const MemberStatusSchema& status,
                                                                bsn::BitReader& reader) {
  using Name = std::optional<model::ToonFullName>;
  // Three bits give tags 0 to 7. The schema lookup comes before any payload is read, so a tag
  // without a variant is refused even where its payload is read by hand below.
  const auto tag = TRY(reader.read(3));
  const auto variant = status.variants[tag];
  if (!variant) return error::fail(no_variant(static_cast<Int128>(tag)));
  switch (tag) {
    // The payloads of these tags are decoded only to move the reader to the next field. Only tag 5
    // yields a name; the others return an empty one, which keep_name ignores.
    case 0:
    case 1: TRY(bsn::BsnCodec::decode_from(protocol.metadata(), reader, *variant)); return Name{};
    case 2: TRY(reader.read(8)); return Name{};
    case 3: {
      // The type id was resolved earlier and may hold an error; it surfaces only when a record
      // really uses this tag.
      const std::uint32_t id_type = TRY(status.talker_id);
      TRY(bsn::BsnCodec::decode_from(protocol.metadata(), reader, id_type));
      TRY(reader.read(1));
      return Name{};
    }
    case 4:
    case 6: TRY(reader.read(1)); return Name{};
    case 5: return Name{TRY(read_toon_full_name(reader))};
    default: return Name{};  // 7: nothing follows its tag
  }
}

// Statuses keep the toon name of the last one that carried one.
void keep_name(model::MembershipChange& change, std::optional<model::ToonFullName> name) {
  if (!name) return;
  // The text is copied before the move below empties the source.
  change.display_name = name->name;
  change.toon_name = std::move(name);
}

// An integer member within 0..max, else `outside`.
error::Result<Int128> bounded_member(bsn::BsnValue value, std::string_view label, Int128 max,
                                     std::string_view outside) {
  // The comparison is made in 128 bits, before the caller narrows the number. With a maximum of
  // 255, a value of 256 is an error here instead of turning into 0 in the cast.
  auto number = TRY(value_integer(std::move(value), label));
  if (number < 0 || number > max) return error::fail(protocol_error(std::string(outside)));
  return number;
}

}  // namespace

error::Result<model::ToonFullName> read_toon_full_name(bsn::BitReader& reader) {
  auto region = TRY(reader.read(8));
  auto program = TRY(read_u32(reader));
  auto realm = TRY(read_u32(reader));
  auto name = TRY(read_text(reader, kToonNameText));
  return model::ToonFullName{static_cast<std::uint8_t>(region), program, realm, std::move(name)};
}

error::Result<model::ChatMembership> decode_membership(const protocol::Zo2NativeProtocol& protocol,
                                                       bsn::BitReader& reader) {
  // Reads one page: an end flag, the channel index, then a list of leave, join and status changes.
  // The page is returned only when every change has been decoded; any failure drops what was
  // collected.
  model::ChatMembership page;
  // Read before the index although declared after it.
  auto end_of_initial = TRY(reader.read(1));
  page.end_of_initial = end_of_initial != 0;
  auto index = TRY(reader.read(3));
  // Three bits can hold 7, but valid indexes run from 0 to 6; decode_chat_join applies the same
  // limit.
  if (index == 7) return error::fail(protocol_error("chat membership channel index is invalid"));
  page.channel_index = static_cast<std::uint8_t>(index);
  // Borrowed after the index check, so a bad index is reported ahead of a status schema that could
  // not be resolved. The schema is needed even if the page holds only leaves.
  const MemberStatusSchema& status = *TRY(error::borrow(protocol.routes().member_status));

  auto count_field = TRY(reader.read(6));
  // The inclusive bound makes up for the missing one: a field of 0 gives one change and 63 gives
  // 64, so a page is never empty.
  for (std::uint64_t i = 0; i <= count_field; ++i) {  // the field holds the count less one
    auto tag = TRY(reader.read(2));
    model::MembershipChange change;
    switch (tag) {
      case 0: {
        change.kind = model::MembershipKind::Leave;
        auto handle = TRY(read_u32(reader));
        auto reason = TRY(read_u16(reader));
        change.member_handle = handle;
        change.reason = reason;
        break;
      }
      case 1: {
        change.kind = model::MembershipKind::Join;
        auto handle = TRY(read_u32(reader));
        auto presence = TRY(read_u32(reader));
        change.member_handle = handle;
        change.presence_id = presence;
        // This count is not stored less one: 0 means no statuses and 7 is the most. All must be
        // read, as the next change starts right behind the last of them.
        auto statuses = TRY(reader.read(3));
        for (std::uint64_t s = 0; s < statuses; ++s) {
          auto name = TRY(member_status(protocol, status, reader));
          keep_name(change, std::move(name));
        }
        break;
      }
      case 2: {
        change.kind = model::MembershipKind::Status;
        auto handle = TRY(read_u32(reader));
        change.member_handle = handle;
        auto name = TRY(member_status(protocol, status, reader));
        keep_name(change, std::move(name));
        break;
      }
      // Tag 3 is the one value left. Its length is unknown, so the rest of the page could not be
      // located and decoding stops.
      default: return error::fail(protocol_error("chat membership change has an unknown choice"));
    }
    page.changes.push_back(std::move(change));
  }
  return page;
}

error::Result<model::ChatMessage> decode_chat_message(const protocol::Zo2NativeProtocol& protocol,
                                                      bsn::BitReader& reader) {
  const RouteSchema& routes = protocol.routes();
  // The marker's value is dropped, but decoding it moves the reader to the handle.
  TRY(decode_member(protocol, routes.message_marker, reader));
  auto handle_value = TRY(decode_member(protocol, routes.message_handle, reader));
  auto handle = TRY(
      bounded_member(std::move(handle_value), "chat member handle", 0xFFFFFFFFLL, "chat member handle is outside u32"));
  auto body = TRY(read_text(reader, kMessageText));
  // The channel index comes last on the wire although it is the first member of the result, so it
  // can be read only after the body.
  auto index_value = TRY(decode_member(protocol, routes.message_index, reader));
  auto index =
      TRY(bounded_member(std::move(index_value), "chat channel index", 255, field_text::kChatChannelIndexOutsideU8));
  return model::ChatMessage{static_cast<std::uint8_t>(index), static_cast<std::uint32_t>(handle), std::move(body)};
}

error::Result<model::ChatWhisper> decode_chat_whisper(const protocol::Zo2NativeProtocol& protocol,
                                                      const MemberLookup& marker, bsn::BitReader& reader) {
  // The marker lookup is the only difference between a received whisper and an echo; its value is
  // dropped, and the peer and body share one layout.
  TRY(decode_member(protocol, marker, reader));
  auto peer = TRY(read_toon_full_name(reader));
  auto body = TRY(read_text(reader, kMessageText));
  return model::ChatWhisper{std::move(peer), std::move(body)};
}

error::Result<model::ChannelList> decode_channel_list(bsn::BitReader& reader) {
  // These 37 bits are skipped, not checked; they must be consumed to reach the count.
  TRY(reader.read(27));
  TRY(reader.read(1));
  TRY(reader.read(9));
  // Holds the count itself, unlike the membership page: 0 gives an empty list and 63 is the most.
  auto count = TRY(reader.read(6));
  model::ChannelList list;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto kind = TRY(reader.read(8));
    auto index = TRY(read_u16(reader));
    // The 24 bits lie between two kept fields, so the skip has to stay in this place.
    TRY(reader.read(24));
    auto identifier = TRY(read_u16(reader));
    list.entries.push_back(model::ChannelDescriptor{static_cast<std::uint8_t>(kind), index, identifier});
  }
  return list;
}

error::Result<model::ConferenceDescriptions> decode_conference_descriptions(bsn::BitReader& reader) {
  model::ConferenceDescriptions page;
  auto is_last = TRY(reader.read(1));
  page.is_last = is_last != 0;
  TRY(reader.read(27));
  auto flag = TRY(reader.read(1));
  // The 32 bits are present only when the flag is set; reading them regardless would shift the
  // count and all entries.
  if (flag != 0) TRY(reader.read(32));
  auto count = TRY(reader.read(6));
  for (std::uint64_t i = 0; i < count; ++i) {
    TRY(reader.read(23));
    auto identifier = TRY(read_u32(reader));
    auto sort_order = TRY(read_u16(reader));
    auto marker = TRY(reader.read(1));
    page.entries.push_back(model::ConferenceDescription{identifier, sort_order, marker != 0});
  }
  return page;
}

error::Result<std::optional<std::uint16_t>> read_channel_locator(bsn::BitReader& reader) {
  using Number = std::optional<std::uint16_t>;
  // The first 45 bits are dropped, then two bits choose the form of the locator.
  TRY(reader.read(16));
  TRY(reader.read(29));
  auto kind = TRY(reader.read(2));
  switch (kind) {
    case 0: TRY(read_text(reader, kChannelText)); return Number{};  // a private channel's name
    case 2: {
      TRY(reader.read(32));  // the locale
      auto number = TRY(read_u16(reader));
      return Number{number};
    }
    // Kinds 1 and 3 share one layout of 48 bits and carry no channel number. They are consumed so
    // that the fields after the locator stay aligned.
    default:
      TRY(reader.read(16));
      TRY(reader.read(32));
      return Number{};
  }
}

// Nothing is kept, but the exact length matters because decode_chat_join reads on behind it. The
// fixed fields take 94 bits and each program or realm adds 32: one program and two realms make 94
// + 96 = 190 bits.
error::Result<void> skip_channel_config(bsn::BitReader& reader) {
  TRY(reader.read(8));
  TRY(reader.read(16));
  auto programs = TRY(reader.read(3));
  // The 3-bit field could say up to 7, so the limit is checked before the loop consumes anything.
  if (programs > 4) return error::fail(protocol_error("channel config has too many programs"));
  for (std::uint64_t i = 0; i < programs; ++i) TRY(reader.read(32));
  TRY(reader.read(32));
  auto realms = TRY(reader.read(3));
  if (realms > 4) return error::fail(protocol_error("channel config has too many realms"));
  for (std::uint64_t i = 0; i < realms; ++i) TRY(reader.read(32));
  TRY(reader.read(32));
  return {};
}

error::Result<model::ChatJoin> decode_chat_join(bsn::BitReader& reader) {
  model::ChatJoin join;
  auto refused = TRY(reader.read(1));
  // A set bit means refusal, so 0 is the success case. Both branches must end exactly at the token
  // flag, which is common to them.
  if (refused == 0) {
    join.success = true;
    auto handle = TRY(read_u32(reader));
    auto index = TRY(reader.read(3));
    if (index > 6) return error::fail(protocol_error("chat join channel index is invalid"));
    join.member_handle = handle;
    join.channel_index = static_cast<std::uint8_t>(index);
    TRY(reader.read(32));
    TRY(reader.read(32));
    auto channel_type = TRY(reader.read(4));
    join.channel_type = static_cast<std::uint8_t>(channel_type);
    auto has_locator = TRY(reader.read(1));
    // Each optional part follows its own flag bit directly, so flags and parts have to be read
    // alternately. A locator without a public number leaves channel_name_id empty.
    if (has_locator != 0) {
      auto number = TRY(read_channel_locator(reader));
      join.channel_name_id = number;
    }
    auto has_config = TRY(reader.read(1));
    if (has_config != 0) TRY(skip_channel_config(reader));
    auto has_extra = TRY(reader.read(1));
    if (has_extra != 0) TRY(reader.read(32));
  } else {
    // A refusal carries a reason and perhaps a channel type, but neither handle nor index; those
    // members and success keep their defaults.
    auto reason = TRY(read_u16(reader));
    join.reason = reason;
    auto has_type = TRY(reader.read(1));
    if (has_type != 0) {
      auto channel_type = TRY(reader.read(4));
      join.channel_type = static_cast<std::uint8_t>(channel_type);
    }
  }
  auto has_token = TRY(reader.read(1));
  if (has_token != 0) {
    auto token = TRY(read_u32(reader));
    join.token = token;
  }
  return join;
}

// The route functions below share one pattern: decode the body, pass a failure on through TRY, and
// wrap the result under its IncomingKind.
RouteResult route_membership(const RouteInput& input) {
  auto page = TRY(decode_membership(input.protocol, input.reader));
  return model::make_incoming<IncomingKind::ChatMembership>(std::move(page));
}

RouteResult route_chat_message(const RouteInput& input) {
  auto message = TRY(decode_chat_message(input.protocol, input.reader));
  return model::make_incoming<IncomingKind::ChatMessage>(std::move(message));
}

RouteResult route_whisper(const RouteInput& input) {
  auto whisper = TRY(decode_chat_whisper(input.protocol, input.protocol.routes().whisper_marker, input.reader));
  return model::make_incoming<IncomingKind::ChatWhisper>(std::move(whisper));
}

// Uses the echo's own marker and kind, so that a whisper sent by this client can be told from one
// received.
RouteResult route_whisper_echo(const RouteInput& input) {
  auto whisper = TRY(decode_chat_whisper(input.protocol, input.protocol.routes().whisper_echo_marker, input.reader));
  return model::make_incoming<IncomingKind::ChatWhisperEcho>(std::move(whisper));
}

RouteResult route_channel_list(const RouteInput& input) {
  auto list = TRY(decode_channel_list(input.reader));
  return model::make_incoming<IncomingKind::ChannelList>(std::move(list));
}

RouteResult route_conference_descriptions(const RouteInput& input) {
  auto page = TRY(decode_conference_descriptions(input.reader));
  return model::make_incoming<IncomingKind::ConferenceDescriptions>(std::move(page));
}

RouteResult route_chat_join(const RouteInput& input) {
  auto join = TRY(decode_chat_join(input.reader));
  return model::make_incoming<IncomingKind::ChatJoin>(std::move(join));
}

}  // namespace native::decode
