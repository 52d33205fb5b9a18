#pragma once

// The trace forms of the identities, portrait references and whisper
// targets, kept apart from the types so that the window, which reaches the
// types through the chat layer, never reaches the printer.

#include "native/model/debug_form.hpp"
#include "native/model/identity.hpp"
#include "native/model/image_table_entry.hpp"
#include "native/model/whisper_target.hpp"

namespace native::model {

// Example: ToonHandle { region: 1, program_id: 7, realm: 1, id: 42 }.
inline DebugNode debug_node(const ToonHandle& v) {
  return record("ToonHandle", "region", v.region, "program_id", v.program_id, "realm", v.realm, "id", v.id);
}
inline DebugNode debug_node(const ToonFullName& v) {
  return record("ToonFullName", "region", v.region, "program_id", v.program_id, "realm", v.realm, "name", v.name);
}
inline DebugNode debug_node(const ProfileAddress& v) { return record("ProfileAddress", "label", v.label, "id", v.id); }
inline DebugNode debug_node(const ImageTableEntry& v) {
  return record("ImageTableEntry", "table_id", v.table_id, "offset", v.offset);
}
// Example: Presence(7), Name("bob"),
// ToonHandle(ToonHandle { region: 2, program_id: 21298, realm: 1, id: 5 }).
DebugNode debug_node(const WhisperTarget& target);

}  // namespace native::model
