#pragma once

// Where a reply in a whisper conversation goes.

#include <span>

#include "chat/chat_friend.hpp"
#include "chat/whisper_partner.hpp"
#include "chat/whisper_target.hpp"

namespace chat {

// Where a whisper written to the partner goes: to the friend the
// conversation is with (the first of `friends` with the partner's key), by
// her own target; else to the partner's presence when the session under
// way reported it (a presence id names someone else on another connection);
// else to the lasting identity the key stands for, which the session
// resolves anew: a character by its handle, an account by the handle of
// the character that wrote from it last (which the session can ask the
// presence of, whoever it is), else by the account. A character the
// session never placed has only its full name. A name is never looked up:
// it could name a namesake. Pure; any thread.
// Example: {Toon{{1, 0x5332, 1, "Alarak"}}, presence 305} with no friend of
// that key gives Presence{305}; without the presence, ToonName{{1, 0x5332,
// 1, "Alarak"}}; {Account{77}} whose `lasting` is Account{77} and
// Character{h} gives ToonHandle{h}; a friend keyed Account{10} with the
// target Account{10} is written to as Account{10} whatever presence her last
// line came with.
WhisperTarget reply_target(const WhisperPartner& partner, std::span<const ChatFriend> friends);

// The target that names `key` itself, for the session to resolve.
// Example: Account{5} gives Account{5}; Character{h} gives ToonHandle{h};
// Toon{n} gives ToonName{n}.
WhisperTarget target_of(const PartnerKey& key);

}  // namespace chat
