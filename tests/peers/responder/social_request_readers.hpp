#pragma once

// The fake chat server's readers of the whisper (slot 5, command 19) and of
// the answer to a club invitation (slot 13, command 54), written from the bit
// layouts independently of the client's builders. Each reads one whole
// record, route header included, and checks the fixed fields.

#include <cstdint>
#include <string>

#include "bsn/bits.hpp"
#include "error/error.hpp"
#include "native/model/identity.hpp"

namespace peers {

struct WhisperRequest {
  std::uint8_t tag = 0;  // 0 presence, 1 toon name, 3 account, 5 toon handle
  std::uint32_t id = 0;  // the presence or account id
  native::model::ToonHandle handle;
  native::model::ToonFullName name;
  std::string text;
};

struct InviteAnswerRequest {
  std::uint8_t action = 0;  // 1 accepts, 2 declines
  std::uint32_t program = 0;
  std::uint32_t club_id = 0;
};

error::Result<WhisperRequest> read_whisper(bsn::BitReader& reader);
error::Result<InviteAnswerRequest> read_invite_answer(bsn::BitReader& reader);

}  // namespace peers
