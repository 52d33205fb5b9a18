/*
 * Decodes client requests bit by bit, without the schema codec. Each reader checks the route,
 * reads the fields in wire order and returns a plain struct or number. Errors from the bit reader
 * pass up unchanged, so a caller such as PeerSession::expect_raw can tell a short buffer from a
 * bad record and start again. The readers stop after the last field and leave the final padding to
 * the caller.
 */
#include "chat_request_readers.hpp"
#include "error/try.hpp"

#include <fmt/format.h>

namespace peers {

namespace {

error::Error reader_error(std::string text) { return error::Error::transport("peer: " + std::move(text)); }

// Expands to several statements and may return from the enclosing function, so it needs a braced
// scope, as in the switch cases below. It evaluates expr once.
#define CHAT_READ(name, expr)                                    \
  auto name##_result = (expr);                                   \
  if (!name##_result) return error::fail(name##_result.error()); \
  const auto name = *name##_result

error::Result<void> route(bsn::BitReader& reader, std::uint8_t command, std::uint8_t slot = 5) {
  CHAT_READ(got_command, reader.read(6));
  CHAT_READ(flag, reader.read(1));
  CHAT_READ(got_slot, reader.read(4));
  if (flag != 1 || got_slot != slot || got_command != command) {
    return error::fail(
        reader_error(fmt::format("expected route ({}, {}), got ({}, {})", slot, command, got_slot, got_command)));
  }
  return {};
}

// A text field: the byte length in `width` bits, zero bits to the byte
// boundary, the bytes.
error::Result<std::string> text(bsn::BitReader& reader, unsigned width) {
  CHAT_READ(length, reader.read(width));
  // Alignment counts from the start of the record. In a chat message the route and length take 11
  // + 10 = 21 bits, so 3 zero bits follow and the text starts at bit 24.
  if (reader.position() % 8 != 0) {
    CHAT_READ(padding, reader.read(static_cast<unsigned>(8 - reader.position() % 8)));
    if (padding != 0) return error::fail(reader_error("text field padding is not zero"));
  }
  CHAT_READ(bytes, reader.read_bytes(length, false));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The 2-bit tag picks the fields in the middle; the token ends each form. A public join has 11 + 2
// + 32 + 16 + 32 = 93 bits, which fill 12 bytes with 3 bits of padding.
error::Result<JoinRequest> read_chat_join(bsn::BitReader& reader) {
  TRY(route(reader, 0));
  JoinRequest out;
  CHAT_READ(tag, reader.read(2));
  switch (tag) {
    case 0: {
      out.kind = JoinRequest::Kind::Private;
      CHAT_READ(name, text(reader, 7));
      out.name = name;
      break;
    }
    case 2: {
      out.kind = JoinRequest::Kind::Public;
      CHAT_READ(locale, reader.read(32));
      CHAT_READ(number, reader.read(16));
      out.locale = static_cast<std::uint32_t>(locale);
      out.number = static_cast<std::uint16_t>(number);
      break;
    }
    case 3: {
      out.kind = JoinRequest::Kind::Club;
      CHAT_READ(zero, reader.read(16));
      if (zero != 0) return error::fail(reader_error("club join reserved bits are not zero"));
      CHAT_READ(club, reader.read(32));
      out.club_id = static_cast<std::uint32_t>(club);
      break;
    }
    // Two bits hold 0 to 3, so only tag 1 gets here.
    default: return error::fail(reader_error(fmt::format("join with channel tag {}", tag)));
  }
  CHAT_READ(token, reader.read(32));
  out.token = static_cast<std::uint32_t>(token);
  return out;
}

error::Result<std::uint8_t> read_chat_leave(bsn::BitReader& reader) {
  TRY(route(reader, 2));
  CHAT_READ(index, reader.read(3));
  return static_cast<std::uint8_t>(index);
}

// The index comes after the text, so its position depends on the text length: 5 bytes of text end
// at bit 64 and the index takes the next 3 bits.
error::Result<MessageRequest> read_chat_message(bsn::BitReader& reader) {
  TRY(route(reader, 11));
  MessageRequest out;
  CHAT_READ(body, text(reader, 10));
  out.text = body;
  CHAT_READ(index, reader.read(3));
  out.index = static_cast<std::uint8_t>(index);
  return out;
}

// Uses slot 13 instead of the default. The fields follow each other without alignment: 11 + 32 +
// 32 + 8 + 32 + 64 = 179 bits.
error::Result<ClubSubscribeRequest> read_club_subscribe(bsn::BitReader& reader) {
  TRY(route(reader, 46, 13));
  ClubSubscribeRequest out;
  CHAT_READ(value, reader.read(32));
  CHAT_READ(program, reader.read(32));
  CHAT_READ(region, reader.read(8));
  CHAT_READ(realm, reader.read(32));
  CHAT_READ(id, reader.read(64));
  out.value = static_cast<std::uint32_t>(value);
  out.program_id = static_cast<std::uint32_t>(program);
  out.region = static_cast<std::uint8_t>(region);
  out.realm = static_cast<std::uint32_t>(realm);
  out.id = id;
  return out;
}

}  // namespace peers
