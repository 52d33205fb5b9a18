#pragma once

// Whom a whisper goes to: a presence, an account, a character by handle or
// by full name, or a name as the user typed it, matched against the friends
// list. The session resolves every kind down to a presence id before
// anything is sent. The chat server's whisper request reads the same type.

#include "chat/toon_identity.hpp"
#include "native/model/whisper_target.hpp"

namespace chat {

using native::model::WhisperTarget;

}  // namespace chat
