#pragma once

// The chat records' own value types made from the native model's, where the
// session puts what the chat server sent into a record for the window, and
// back where a record's identity goes into a request or a look-up. The two
// sides have the same fields; the chat layer keeps its own so that the
// window reaches nothing of the chat server client. Pure; any thread.

#include <optional>
#include <type_traits>
#include <variant>
#include <utility>

#include "chat/image_table_entry.hpp"
#include "chat/toon_identity.hpp"
#include "chat/whisper_target.hpp"
#include "native/model/identity.hpp"
#include "native/model/image_table_entry.hpp"
#include "native/model/whisper_target.hpp"

namespace chat::session {

inline ImageTableEntry to_chat(const native::model::ImageTableEntry& entry) { return {entry.table_id, entry.offset}; }

inline std::optional<ImageTableEntry> to_chat(const std::optional<native::model::ImageTableEntry>& entry) {
  if (!entry) return std::nullopt;
  return to_chat(*entry);
}

inline ToonHandle to_chat(const native::model::ToonHandle& handle) {
  return {handle.region, handle.program_id, handle.realm, handle.id};
}

inline ToonFullName to_chat(native::model::ToonFullName name) {
  return {name.region, name.program_id, name.realm, std::move(name.name)};
}

inline native::model::ToonHandle to_native(const ToonHandle& handle) {
  return {handle.region, handle.program_id, handle.realm, handle.id};
}

inline native::model::ToonFullName to_native(ToonFullName name) {
  return {name.region, name.program_id, name.realm, std::move(name.name)};
}

inline native::model::ImageTableEntry to_native(const ImageTableEntry& entry) { return {entry.table_id, entry.offset}; }

inline native::model::WhisperTarget to_native(const WhisperTarget& target) {
  using Native = native::model::WhisperTarget;
  return std::visit(
      [](const auto& kind) -> Native {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, WhisperTarget::Presence>) {
          return Native::Presence{kind.presence_id};
        } else if constexpr (std::is_same_v<K, WhisperTarget::Account>) {
          return Native::Account{kind.account_id};
        } else if constexpr (std::is_same_v<K, WhisperTarget::ToonHandle>) {
          return Native::ToonHandle{to_native(kind.handle)};
        } else if constexpr (std::is_same_v<K, WhisperTarget::ToonName>) {
          return Native::ToonName{to_native(kind.name)};
        } else {
          return Native::Name{kind.name};
        }
      },
      target.value);
}

}  // namespace chat::session
