#pragma once

// A portrait reference (an atlas table and a tile offset in it), as members,
// friends and the account carry it: the chat server's own. The session fills
// it in from the presence identity and the portrait catalogue.

#include "native/model/image_table_entry.hpp"

namespace chat {

using native::model::ImageTableEntry;

}  // namespace chat
