#pragma once

// The fake chat server's own readers of the chat channel requests the client
// packs by hand (join, leave, channel message, club subscription), written from the bit
// layouts independently of the client's builders. Each reads one whole
// record, route header included, from the reader's position.

#include <cstdint>
#include <string>

#include "bsn/bits.hpp"
#include "error/error.hpp"

namespace peers {

struct JoinRequest {
  enum class Kind : std::uint8_t { Private = 0, Public = 2, Club = 3 };
  Kind kind = Kind::Public;
  std::uint32_t locale = 0;   // Public: the four-character code, first byte most significant
  std::uint16_t number = 0;   // Public
  std::uint32_t club_id = 0;  // Club
  std::string name;           // Private
  std::uint32_t token = 0;
};

struct MessageRequest {
  std::string text;
  std::uint8_t index = 0;
};

struct ClubSubscribeRequest {
  std::uint32_t value = 0;
  std::uint32_t program_id = 0;
  std::uint8_t region = 0;
  std::uint32_t realm = 0;
  std::uint64_t id = 0;
};

error::Result<JoinRequest> read_chat_join(bsn::BitReader& reader);
error::Result<std::uint8_t> read_chat_leave(bsn::BitReader& reader);
error::Result<MessageRequest> read_chat_message(bsn::BitReader& reader);
// The club subscription (slot 13, command 46).
error::Result<ClubSubscribeRequest> read_club_subscribe(bsn::BitReader& reader);

}  // namespace peers
