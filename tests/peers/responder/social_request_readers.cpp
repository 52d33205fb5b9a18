/*
 * Decodes two client requests bit by bit, in wire order, from a reader whose position every step
 * advances. Each public reader first checks the route, then takes its fields, and returns at the
 * first failed read or unexpected value, leaving the reader where it stopped. No step can be
 * skipped or swapped, because a field's place is known only from the widths read before it.
 */
#include "error/try.hpp"
#include "social_request_readers.hpp"

#include <fmt/format.h>

namespace peers {

namespace {

error::Error reader_error(std::string text) { return error::Error::transport("peer: " + std::move(text)); }

// Expands to several statements and returns from the enclosing function on failure, so it needs a
// braced block, never the body of a bare if. It also declares two variables, which is why the
// switch cases below have their own braces.
#define SOCIAL_READ(name, expr)                                  \
  auto name##_result = (expr);                                   \
  if (!name##_result) return error::fail(name##_result.error()); \
  const auto name = *name##_result

// Takes 11 bits: six of command, one flag that must be 1, four of slot. The command comes first on
// the wire although slot comes first in the message.
error::Result<void> route(bsn::BitReader& reader, std::uint8_t slot, std::uint8_t command) {
  SOCIAL_READ(got_command, reader.read(6));
  SOCIAL_READ(flag, reader.read(1));
  SOCIAL_READ(got_slot, reader.read(4));
  if (flag != 1 || got_slot != slot || got_command != command) {
    return error::fail(
        reader_error(fmt::format("expected route ({}, {}), got ({}, {})", slot, command, got_slot, got_command)));
  }
  return {};
}

// Zero bits up to the next byte boundary, then n bytes.
error::Result<std::string> aligned_bytes(bsn::BitReader& reader, std::uint64_t n) {
  // A whisper read from bit 0 with target tag 1 reaches its name at bit 93; 93 % 8 is 5, so 3
  // padding bits lead to bit 96. At a boundary nothing is read, as a full byte of padding would be
  // wrong.
  if (reader.position() % 8 != 0) {
    SOCIAL_READ(padding, reader.read(static_cast<unsigned>(8 - reader.position() % 8)));
    if (padding != 0) return error::fail(reader_error("text padding is not zero"));
  }
  SOCIAL_READ(bytes, reader.read_bytes(n, false));
  return std::string(bytes.begin(), bytes.end());
}

error::Result<void> expect_value(bsn::BitReader& reader, unsigned bits, std::uint64_t expected, const char* what) {
  SOCIAL_READ(value, reader.read(bits));
  if (value != expected) return error::fail(reader_error(fmt::format("{} is {}, not {}", what, value, expected)));
  return {};
}

}  // namespace

error::Result<WhisperRequest> read_whisper(bsn::BitReader& reader) {
  TRY(route(reader, 5, 19));
  WhisperRequest out;
  SOCIAL_READ(tag, reader.read(3));
  out.tag = static_cast<std::uint8_t>(tag);
  switch (tag) {
    case 0:
    case 3: {
      SOCIAL_READ(id, reader.read(32));
      out.id = static_cast<std::uint32_t>(id);
      break;
    }
    case 5: {  // program, region, realm, id
      SOCIAL_READ(program, reader.read(32));
      SOCIAL_READ(region, reader.read(8));
      SOCIAL_READ(realm, reader.read(32));
      SOCIAL_READ(id, reader.read(64));
      // The wire sends the program before the region, while ToonHandle takes the region first.
      out.handle = {static_cast<std::uint8_t>(region), static_cast<std::uint32_t>(program),
                    static_cast<std::uint32_t>(realm), id};
      break;
    }
    case 1: {  // region, program, realm, name
      SOCIAL_READ(region, reader.read(8));
      SOCIAL_READ(program, reader.read(32));
      SOCIAL_READ(realm, reader.read(32));
      SOCIAL_READ(length, reader.read(7));
      // The 7-bit length is stored less 2: a name of 7 bytes is sent as 5, and 0 means 2 bytes.
      SOCIAL_READ(name, aligned_bytes(reader, length + 2));
      out.name = {static_cast<std::uint8_t>(region), static_cast<std::uint32_t>(program),
                  static_cast<std::uint32_t>(realm), name};
      break;
    }
    default: return error::fail(reader_error(fmt::format("whisper with target tag {}", tag)));
  }
  SOCIAL_READ(length, reader.read(10));
  SOCIAL_READ(text, aligned_bytes(reader, length));
  out.text = text;
  return out;
}

error::Result<InviteAnswerRequest> read_invite_answer(bsn::BitReader& reader) {
  TRY(route(reader, 13, 54));
  InviteAnswerRequest out;
  SOCIAL_READ(action, reader.read(2));
  SOCIAL_READ(program, reader.read(32));
  // The fixed fields are consumed even though nothing is kept from them, because they put the club
  // id and the end of the record in place.
  TRY(expect_value(reader, 8, 0, "invitation answer byte"));
  TRY(expect_value(reader, 32, 0, "invitation answer word"));
  TRY(expect_value(reader, 64, 0, "invitation answer long"));
  SOCIAL_READ(club, reader.read(32));
  TRY(expect_value(reader, 11, 4, "invitation answer marker"));
  TRY(expect_value(reader, 16, 0, "invitation answer tail"));
  out.action = static_cast<std::uint8_t>(action);
  out.program = static_cast<std::uint32_t>(program);
  out.club_id = static_cast<std::uint32_t>(club);
  return out;
}

#undef SOCIAL_READ

}  // namespace peers
