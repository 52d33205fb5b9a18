// The chat service's requests (slot 5). Joins, leave, message and whisper
// are packed by hand; the channel list and the conference descriptions are
// schema-encoded records with no member values.
//
// The whisper target is the chat session's type; only its header (plain
// data over the native identities) is read here, nothing of the chat
// session library is linked.

#include <initializer_list>
#include <utility>
#include <variant>

#include "error/try.hpp"
#include "native/protocol/text_field.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

using Record = std::vector<std::uint8_t>;

namespace routes = stream::routes;

// Channel tags of the join body; tag 1 is never written.
constexpr std::uint64_t kPrivateChannel = 0;
constexpr std::uint64_t kPublicChannel = 2;
constexpr std::uint64_t kClubChannel = 3;

// Whisper target tags; 2, 4, 6 and 7 are never written.
constexpr std::uint64_t kWhisperPresence = 0;
constexpr std::uint64_t kWhisperToonName = 1;
constexpr std::uint64_t kWhisperAccount = 3;
constexpr std::uint64_t kWhisperToonHandle = 5;

// Bounds of the hand-packed texts: length field width, bytes, characters.
constexpr unsigned kBodyLengthBits = 10;
constexpr std::size_t kBodyBytes = 1020;
constexpr std::size_t kBodyCharacters = 255;
constexpr unsigned kChannelNameLengthBits = 7;
constexpr std::size_t kChannelNameBytes = 124;
constexpr std::size_t kChannelNameCharacters = 31;

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

// (value, width) fields in order.
error::Result<void> write_fields(bsn::BitWriter& writer,
                                 std::initializer_list<std::pair<std::uint64_t, unsigned>> fields) {
  for (const auto& [value, bits] : fields) {
    TRY(writer.write(value, bits));
  }
  return {};
}

Record finish(bsn::BitWriter& writer) {
  writer.align();
  return std::move(writer).take_bytes();
}

error::Result<void> check_index(std::uint8_t index) {
  if (index > 6) return error::fail(protocol_error("chat channel index must be between 0 and 6"));
  return {};
}

// The tag and identity fields of a whisper's addressee.
error::Result<void> write_whisper_target(bsn::BitWriter& writer, const model::WhisperTarget& target) {
  using T = model::WhisperTarget;
  if (const auto* presence = std::get_if<T::Presence>(&target.value)) {
    return write_fields(writer, {{kWhisperPresence, 3}, {presence->presence_id, 32}});
  }
  if (const auto* account = std::get_if<T::Account>(&target.value)) {
    return write_fields(writer, {{kWhisperAccount, 3}, {account->account_id, 32}});
  }
  if (const auto* toon = std::get_if<T::ToonHandle>(&target.value)) {
    // Program first, region second: not the handle's declared order.
    const model::ToonHandle& h = toon->handle;
    return write_fields(writer,
                        {{kWhisperToonHandle, 3}, {h.program_id, 32}, {h.region, 8}, {h.realm, 32}, {h.id, 64}});
  }
  if (const auto* toon = std::get_if<T::ToonName>(&target.value)) {
    const model::ToonFullName& n = toon->name;
    if (n.name.size() < 2 || n.name.size() > 100) {
      return error::fail(protocol_error("whisper toon name must contain between 2 and 100 UTF-8 bytes"));
    }
    TRY(write_fields(
        writer, {{kWhisperToonName, 3}, {n.region, 8}, {n.program_id, 32}, {n.realm, 32}, {n.name.size() - 2, 7}}));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(n.name.data());
    return writer.write_bytes({bytes, n.name.size()}, true);
  }
  return error::fail(protocol_error("whisper target has no resolved Battle.net identity"));
}

}  // namespace

error::Result<Record> Zo2NativeProtocol::chat_join_public(std::uint16_t channel, std::uint32_t token,
                                                          std::string_view locale) const {
  if (locale.size() != 4) return error::fail(protocol_error("chat locale must be a four-character FourCC"));
  std::uint32_t code = 0;
  for (char c : locale) code = (code << 8) | static_cast<std::uint8_t>(c);
  auto writer = TRY(write_route_header(routes::kJoin));
  TRY(write_fields(writer, {{kPublicChannel, 2}, {code, 32}, {channel, 16}, {token, 32}}));
  return finish(writer);
}

error::Result<Record> Zo2NativeProtocol::chat_join_club(std::uint32_t club_id, std::uint32_t token) const {
  auto writer = TRY(write_route_header(routes::kJoin));
  TRY(write_fields(writer, {{kClubChannel, 2}, {0, 16}, {club_id, 32}, {token, 32}}));
  return finish(writer);
}

error::Result<Record> Zo2NativeProtocol::chat_join_private(std::string_view name, std::uint32_t token) const {
  if (name.empty()) return error::fail(protocol_error("private chat channel name cannot be empty"));
  auto writer = TRY(write_route_header(routes::kJoin));
  TRY(writer.write(kPrivateChannel, 2));
  TRY(write_text(writer, name, kChannelNameLengthBits, kChannelNameBytes, kChannelNameCharacters));
  TRY(writer.write(token, 32));
  return finish(writer);
}

error::Result<Record> Zo2NativeProtocol::chat_leave(std::uint8_t index) const {
  TRY(check_index(index));
  auto writer = TRY(write_route_header(routes::kLeave));
  TRY(writer.write(index, 3));
  return finish(writer);
}

error::Result<Record> Zo2NativeProtocol::chat_message(std::uint8_t index, std::string_view text) const {
  TRY(check_index(index));
  auto writer = TRY(write_route_header(routes::kChatMessage));
  // The text goes before the index.
  TRY(write_text(writer, text, kBodyLengthBits, kBodyBytes, kBodyCharacters));
  TRY(writer.write(index, 3));
  return finish(writer);
}

error::Result<Record> Zo2NativeProtocol::chat_whisper(const model::WhisperTarget& target, std::string_view text) const {
  auto writer = TRY(write_route_header(routes::kWhisper));
  TRY(write_whisper_target(writer, target));
  TRY(write_text(writer, text, kBodyLengthBits, kBodyBytes, kBodyCharacters));
  return finish(writer);
}

error::Result<Record> Zo2NativeProtocol::chat_channel_list() const {
  auto value = TRY(struct_value(types_.channel_list_request, {}));
  return encode_request(routes::kChannelListRequest, types_.channel_list_request, value);
}

error::Result<Record> Zo2NativeProtocol::chat_enum_conference_descriptions() const {
  auto value = TRY(struct_value(types_.enum_conference_descriptions, {}));
  return encode_request(routes::kEnumConferences, types_.enum_conference_descriptions, value);
}

}  // namespace native::protocol
