#pragma once

// The identities of characters that whisper targets and conversation keys
// carry: the chat server's own, which order member by member in declared
// order and so can key ordered maps. A character's handle is its numeric
// identity (a program id that arrives as a four-character code is that
// code's 32-bit value, "S2" is 0x5332); its full name is region, program,
// realm and name together, which no other character has.

#include "native/model/identity.hpp"

namespace chat {

using native::model::ToonFullName;
using native::model::ToonHandle;

}  // namespace chat
