/*
 * Turns the raw field bytes stored for one presence into a PresenceIdentity. build_identity looks
 * up fixed handles in the record, and the size or form of a value is checked before its bytes are
 * decoded, so a value that fails leaves its member empty. The announced fields serve only as a
 * fallback for finding the account, and the online flag decides the state only when no status
 * field does. Nothing is kept between calls.
 */
#include "native/presence/presence_identity.hpp"

#include <unicode/utf8.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "metadata/utf8.hpp"

namespace native::presence {

namespace {

// Checks no bounds: the caller must have made sure that at + width bytes exist. A width above 8
// would shift the leading bytes out of the result.
std::uint64_t big_endian(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

// The pointer refers into the record itself, so it must not outlive that entry; null means the
// handle is absent.
const std::vector<std::uint8_t>* value_of(const PresenceRecord& record, std::uint32_t handle) {
  const auto it = record.find(handle);
  return it != record.end() ? &it->second : nullptr;
}

// A nonzero account id at the start of a value of at least four bytes.
std::optional<std::uint32_t> account_in(const std::vector<std::uint8_t>* value) {
  if (value == nullptr || value->size() < 4) return std::nullopt;
  const auto account = static_cast<std::uint32_t>(big_endian(*value, 0, 4));
  if (account == 0) return std::nullopt;
  return account;
}

// An empty value, a longer one such as 00 01, or a single byte other than 1 counts as not set.
bool is_single_one(const PresenceRecord& record, std::uint32_t handle) {
  const auto* value = value_of(record, handle);
  return value != nullptr && value->size() == 1 && (*value)[0] == 0x01;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Valid UTF-8 without the white space at both ends.
std::string_view trim(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = 0;
    UChar32 c;
    // Moves length past one whole character, so a multi-byte space such as U+3000 goes as a unit
    // of three bytes.
    U8_NEXT(text.data(), length, text.size(), c);
    if (!is_white_space(char32_t(c))) break;
    text.remove_prefix(length);
  }
  // A clan tag is at most 511 bytes long: its offsets fit ICU's.
  while (!text.empty()) {
    auto start = std::int32_t(text.size());
    UChar32 c;
    // Moves start back to the first byte of the last character. For "AB" followed by U+00A0 the
    // size is 4 and start becomes 2, so two bytes are cut.
    U8_PREV(text.data(), 0, start, c);
    if (!is_white_space(char32_t(c))) break;
    text.remove_suffix(text.size() - std::size_t(start));
  }
  return text;
}

// A clan tag value: a at byte 0, b (0 or 1) at byte 1, then exactly 2a + b
// bytes of UTF-8.
std::optional<std::string> clan_tag_in(const std::vector<std::uint8_t>* value) {
  if (value == nullptr || value->size() < 2) return std::nullopt;
  const std::uint8_t b = (*value)[1];
  if (b > 1) return std::nullopt;
  // Example: 02 01 announces 2 * 2 + 1 = 5 bytes of text, so the whole value must be 7 bytes long.
  const std::size_t length = 2 * std::size_t{(*value)[0]} + b;
  if (value->size() != length + 2) return std::nullopt;
  const std::span<const std::uint8_t> bytes(value->data() + 2, length);
  // Must come before trim, which decodes characters without handling malformed ones.
  if (!metadata::utf8::is_valid(bytes)) return std::nullopt;
  const std::string_view tag = trim({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (tag.empty()) return std::nullopt;
  // Copied, because tag still points into the record's bytes.
  return std::string(tag);
}

}  // namespace

PresenceIdentity build_identity(const PresenceRecord& record, const AnnouncedFields& announced,
                                std::optional<bool> online) {
  PresenceIdentity identity;

  // The first usable source wins: 0x1001B, then 0x10005, then the lowest handle announced with
  // identifier 21. A value that is too short or zero counts as missing and lets the next source
  // try.
  identity.account = account_in(value_of(record, 0x1001B));
  if (!identity.account) identity.account = account_in(value_of(record, 0x10005));
  if (!identity.account) {
    for (const auto& [handle, value] : record) {
      const auto field = announced.find(handle);
      if (field == announced.end() || field->second.identifier != 21) continue;
      if ((identity.account = account_in(&value))) break;
    }
  }

  if (const auto* profile = value_of(record, 0x10014); profile != nullptr && profile->size() >= 12) {
    identity.profile =
        model::ProfileAddress{static_cast<std::uint32_t>(big_endian(*profile, 0, 4)), big_endian(*profile, 4, 8)};
  }
  // 1 + 4 + 4 + 8 = 17 bytes; anything after them is ignored.
  if (const auto* toon = value_of(record, 0x10019); toon != nullptr && toon->size() >= 17) {
    identity.toon = model::ToonHandle{(*toon)[0], static_cast<std::uint32_t>(big_endian(*toon, 1, 4)),
                                      static_cast<std::uint32_t>(big_endian(*toon, 5, 4)), big_endian(*toon, 9, 8)};
  }
  if (const auto* avatar = value_of(record, 0x10013); avatar != nullptr && avatar->size() >= 4) {
    identity.avatar = model::ImageTableEntry{static_cast<std::uint16_t>(big_endian(*avatar, 0, 2)),
                                             static_cast<std::uint16_t>(big_endian(*avatar, 2, 2))};
  }
  identity.clan_tag = clan_tag_in(value_of(record, 0x50004));

  // The order is the precedence: in game beats away, away beats busy, and each of them beats the
  // online flag, so a presence with an away field stays Away even when the flag says offline.
  if (is_single_one(record, 0x50002)) {
    identity.presence_state = model::PresenceState::InGame;
  } else if (is_single_one(record, 0x10020) || is_single_one(record, 0x10010)) {
    identity.presence_state = model::PresenceState::Away;
  } else if (is_single_one(record, 0x10022) || is_single_one(record, 0x10011)) {
    identity.presence_state = model::PresenceState::Busy;
  } else if (online) {
    identity.presence_state = *online ? model::PresenceState::Available : model::PresenceState::Offline;
  } else {
    identity.presence_state = model::PresenceState::Unknown;
  }
  return identity;
}

model::DebugNode debug_node(const PresenceIdentity& v) {
  return model::record("PresenceIdentity", "profile", v.profile, "toon", v.toon, "clan_tag", v.clan_tag, "account",
                       v.account, "avatar", v.avatar, "presence_state", v.presence_state);
}

}  // namespace native::presence
