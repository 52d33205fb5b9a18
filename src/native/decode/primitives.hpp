#pragma once

// The readers every incoming-record decoder shares: fixed-width bit fields
// and hand-packed texts straight from the bit cursor, and conversions of
// codec values into plain numbers, texts and bytes that name the field they
// read in their errors. Failures are Error::NativeProtocol unless said
// otherwise; running out of bits is always the cursor's Error::IncompleteFrame,
// passed on unchanged. Network thread only; no state.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bsn/bits.hpp"
#include "bsn/value.hpp"
#include "error/error.hpp"
#include "error/int128.hpp"
#include "native/decode/route_schema.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::decode {

// --- Bit readers ---

// 32 bits, minus 2^31. Example: raw 0 gives -2147483648, raw 0xFFFFFFFF
// gives 2147483647.
error::Result<std::int32_t> read_biased_i32(bsn::BitReader& reader);
error::Result<std::uint16_t> read_u16(bsn::BitReader& reader);
error::Result<std::uint32_t> read_u32(bsn::BitReader& reader);

// The shape of a hand-packed text: a `length_bits` field to which `bias` is
// added gives the byte length, at most `max_bytes` bytes and `max_chars`
// code points.
struct TextShape {
  unsigned length_bits;
  unsigned bias;
  std::uint64_t max_bytes;
  std::uint64_t max_chars;
};

// The shapes in use.
inline constexpr TextShape kToonNameText{7, 2, 100, 25};    // toon names, friend toon names
inline constexpr TextShape kLongText{13, 0, 4096, 1024};    // Welcome and club settings texts
inline constexpr TextShape kMessageText{10, 0, 1020, 255};  // chat message and whisper bodies
inline constexpr TextShape kNameText{7, 0, 108, 27};        // nicknames and display names
inline constexpr TextShape kNoteText{9, 0, 508, 127};       // friend notes
inline constexpr TextShape kChannelText{7, 0, 124, 31};     // private channel names

// The length field, the skip to the next byte boundary, then the bytes,
// which must be UTF-8 within both bounds ("generated native string is too
// long" before any byte is read, "... is not UTF-8", "... has too many
// characters").
// Example: with kToonNameText, a length field of 0 reads exactly 2 bytes.
error::Result<std::string> read_text(bsn::BitReader& reader, const TextShape& shape);

// --- Value readers (each takes its value and destroys what it does not return) ---

// The value inside every present optional around it; null when one of them
// is empty. Borrows `value`.
// Example: some(some(7)) gives 7; some(none) gives null; 7 gives 7.
const bsn::BsnValue* present_value(const bsn::BsnValue& value);

// An integer, or a present optional holding one (any depth): "{label} is not
// an integer" otherwise, an empty optional included.
error::Result<error::Int128> value_integer(bsn::BsnValue value, std::string_view label);
// A four-character code gives its 32 bits unchanged; otherwise as
// value_integer, and it must fit ("{label} is outside u32").
error::Result<std::uint32_t> value_u32(bsn::BsnValue value, std::string_view label);
// As value_integer with the label "toon id", within 0..2^64-1 ("toon id is outside u64").
error::Result<std::uint64_t> value_toon_id(bsn::BsnValue value);
// A copy of a value it does not own, read as value_u32 with "member clan id".
error::Result<std::uint32_t> member_clan_id(const bsn::BsnValue& value);
// A byte string, or a present optional holding one: "{label} is not bytes".
error::Result<std::vector<std::uint8_t>> value_bytes(bsn::BsnValue value, std::string_view label);

// --- Members read by name ---

// One value of the named member's type of `parent_type`, decoded at the
// reader. A look-up failure comes back unchanged; an Error::Bsn gains
// "; field {parent name}.{member}, bits {start}..{reached}".
error::Result<bsn::BsnValue> decode_member(const protocol::Zo2NativeProtocol& protocol, std::uint32_t parent_type,
                                           std::string_view member, bsn::BitReader& reader);
// The same for a member looked up when the protocol was built: its look-up
// failure, if any, comes back here, where the look-up used to be made.
error::Result<bsn::BsnValue> decode_member(const protocol::Zo2NativeProtocol& protocol, const MemberLookup& member,
                                           bsn::BitReader& reader);

}  // namespace native::decode
