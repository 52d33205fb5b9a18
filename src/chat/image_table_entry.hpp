#pragma once

#include "native/model/image_table_entry.hpp"

namespace chat {

// A portrait reference: an atlas table and a tile offset in it, as members,
// friends and the account carry it. The type is the native model's (the
// presence identity decodes it there), named here as the chat layer's own so
// the window needs nothing of the chat server client.
using ImageTableEntry = native::model::ImageTableEntry;

}  // namespace chat
