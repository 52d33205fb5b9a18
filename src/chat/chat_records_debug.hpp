#pragma once

// The trace forms of the chat records, for the session's traces and for test
// reports. They follow the chat server's records' one rule (the kind, then
// its payload's fields in braces); the identities, portraits and whisper
// targets the records carry are the server's own and print by its forms
// (native/model/identity_debug.hpp), so a trace reads the same whichever
// side of the session a value came from. They are built on the native
// model's printer, which the window must not reach: the window never
// includes this header.
// Example: Idle(Idle { slot: Some(5), command: 3 }); Public(1033);
// ToonHandle(ToonHandle { region: 2, program_id: 21298, realm: 1, id: 5 }).

#include "chat/blocked_account.hpp"
#include "chat/chat_channel.hpp"
#include "chat/chat_event.hpp"
#include "chat/chat_friend.hpp"
#include "chat/chat_user.hpp"
#include "chat/image_table_entry.hpp"
#include "chat/toon_identity.hpp"
#include "chat/whisper_partner.hpp"
#include "chat/whisper_target.hpp"
#include "native/model/debug_form.hpp"
#include "native/model/identity_debug.hpp"

namespace chat {

// Example: Public(1033), Private("x"), Club(42).
native::model::DebugNode debug_node(const ChatChannel& channel);
native::model::DebugNode debug_node(const PartnerKey& key);
native::model::DebugNode debug_node(const WhisperPartner& partner);
native::model::DebugNode debug_node(const ChatUser& user);
native::model::DebugNode debug_node(const ChatFriend& entry);
native::model::DebugNode debug_node(const BlockedAccount& account);
native::model::DebugNode debug_node(const ChatEvent& event);

}  // namespace chat
