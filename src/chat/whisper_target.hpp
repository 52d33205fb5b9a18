#pragma once

#include "native/model/whisper_target.hpp"

namespace chat {

// Whom a whisper goes to: the session resolves every kind down to a
// presence id before anything is sent. The type is the native model's
// (the whisper request reads it there), named here as the chat layer's own.
using WhisperTarget = native::model::WhisperTarget;

}  // namespace chat
