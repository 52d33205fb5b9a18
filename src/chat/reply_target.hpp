#pragma once

// Where a reply in a whisper conversation goes.

#include <span>

#include "chat/chat_friend.hpp"
#include "chat/whisper_partner.hpp"
#include "chat/whisper_target.hpp"

namespace chat {

// Where a whisper written to the partner goes: to the friend the
// conversation is with (the first of `friends` with the partner's key), by
// her own target; else to the partner's presence when the session knew it;
// else to the identity the key names, which the session resolves. A name is
// never looked up: it could name a namesake. Pure; any thread.
// Example: {Toon{{1, 0x5332, 1, "Alarak"}}, presence 305} with no friend of
// that key gives Presence{305}; without the presence, ToonName{{1, 0x5332,
// 1, "Alarak"}}; a friend keyed Account{10} with the target Account{10} is
// written to as Account{10} whatever presence her last line came with.
WhisperTarget reply_target(const WhisperPartner& partner, std::span<const ChatFriend> friends);

}  // namespace chat
